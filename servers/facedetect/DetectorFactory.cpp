/*
 * Builds face detection pipelines by name, from BlazeFace ONNX files found anywhere under the
 * models folder or from OpenCV cascade files under the OpenCV data directory. create() maps each
 * name to loaders that return null when a file is absent, and pipelineOf() turns a finder, plus an
 * optional checker, into a pipeline. A null finder gives a null pipeline, so a missing file always
 * surfaces as null. best() tries the BlazeFace pair first and the alt2 cascade second, logging and
 * moving on past missing files and load exceptions.
 */
#include "DetectorFactory.h"

#include "BlazeFaceDetector.h"
#include "CascadeFaceDetector.h"
#include "FaceDetectLog.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Each file is found by its name alone (see findModel) and loaded with the matching input side
// below.
const char kBackModel[] = "face_detection_back_256x256_barracuda.onnx";
const char kFrontModel[] = "face_detection_front_128x128_barracuda.onnx";
constexpr int kBackSide = 256;
constexpr int kFrontSide = 128;

// Lowest scores that count as a face. The back model finds candidates at MediaPipe's own
// threshold; the front model must be surer to confirm one. Chosen on the held set of
// photographs (bench/facedetect): every face there scored 0.77 or more with the front model
// and every texture or animal under 0.62.
constexpr float kFinderMinScore = 0.5f;
constexpr float kCheckerMinScore = 0.7f;

// Names accepted by create() and listed by kinds(); a new kind needs an entry in both.
const char kBlazeFace[] = "blazeface";
const char kBlazeFaceBack[] = "blazeface-back";
const char kBlazeFaceFront[] = "blazeface-front";
const char kHaarDefault[] = "haar-default";
const char kHaarAlt2[] = "haar-alt2";
const char kLbpImproved[] = "lbp-improved";

// The error_code overload makes a missing data directory or an unreadable path yield null rather
// than throw.
std::unique_ptr<FaceDetector> cascade(const std::string &relativePath)
{
    const std::string path = std::string(OMBREL_OPENCV_DATA_DIR) + "/" + relativePath;
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) {
        return nullptr;
    }
    return std::make_unique<CascadeFaceDetector>(path);
}

// The checker is optional; without one, the pipeline only runs the finder.
std::unique_ptr<DetectionPipeline> pipelineOf(std::unique_ptr<FaceDetector> finder,
                                              std::unique_ptr<FaceDetector> checker = nullptr)
{
    if (!finder) {
        return nullptr;
    }
    return std::make_unique<DetectionPipeline>(std::move(finder),
                                               checker ? std::make_unique<FaceChecker>(std::move(checker)) : nullptr);
}

} // namespace

DetectorFactory::DetectorFactory(std::string modelsDir)
    : m_modelsDir(std::move(modelsDir))
{
}

std::unique_ptr<DetectionPipeline> DetectorFactory::best() const
{
    // The order sets the preference: the first kind whose pipeline loads wins.
    for (const char *kind : {kBlazeFace, kHaarAlt2}) {
        try {
            if (std::unique_ptr<DetectionPipeline> pipeline = create(kind)) {
                return pipeline;
            }
            // A null from create() means a file was not found, not that loading failed.
            qCWarning(lcFaceDetect).noquote()
                << "no files for" << kind << "under" << QString::fromStdString(m_modelsDir);
        } catch (const std::exception &failure) {
            // A damaged file throws while loading; the loop then falls back to the next kind.
            qCWarning(lcFaceDetect).noquote() << "cannot load" << kind << "-" << failure.what();
        }
    }
    return nullptr;
}

std::unique_ptr<DetectionPipeline> DetectorFactory::create(const std::string &kind) const
{
    if (kind == kBlazeFace) {
        // The checker is loaded first, so a missing front model gives null instead of a back-model
        // finder with no second opinion; a missing back model gives null through pipelineOf.
        std::unique_ptr<FaceDetector> checker = blazeFace(kFrontModel, kFrontSide, kCheckerMinScore);
        return checker ? pipelineOf(blazeFace(kBackModel, kBackSide, kFinderMinScore), std::move(checker)) : nullptr;
    }
    if (kind == kBlazeFaceBack) {
        return pipelineOf(blazeFace(kBackModel, kBackSide, kFinderMinScore));
    }
    if (kind == kBlazeFaceFront) {
        return pipelineOf(blazeFace(kFrontModel, kFrontSide, kCheckerMinScore));
    }
    if (kind == kHaarDefault) {
        return pipelineOf(cascade("haarcascades/haarcascade_frontalface_default.xml"));
    }
    if (kind == kHaarAlt2) {
        return pipelineOf(cascade("haarcascades/haarcascade_frontalface_alt2.xml"));
    }
    if (kind == kLbpImproved) {
        return pipelineOf(cascade("lbpcascades/lbpcascade_frontalface_improved.xml"));
    }
    // An unknown name gives null, just as missing files do.
    return nullptr;
}

std::vector<std::string> DetectorFactory::kinds()
{
    return {kBlazeFace, kBlazeFaceBack, kBlazeFaceFront, kHaarDefault, kHaarAlt2, kLbpImproved};
}

std::unique_ptr<FaceDetector> DetectorFactory::blazeFace(const std::string &fileName, int inputSide,
                                                         float minScore) const
{
    const std::string path = findModel(fileName);
    if (path.empty()) {
        return nullptr;
    }
    return std::make_unique<BlazeFaceDetector>(path, inputSide, minScore);
}

std::string DetectorFactory::findModel(const std::string &fileName) const
{
    // npm puts the package under node_modules; any other layout below the folder works too.
    std::error_code error;
    // An empty result is what blazeFace() takes as a missing model.
    if (m_modelsDir.empty() || !fs::is_directory(m_modelsDir, error)) {
        return std::string();
    }
    // Any iteration error ends the walk and returns empty, even if the file lies elsewhere; with
    // several copies, the first one met wins, and directory order is unspecified.
    for (fs::recursive_directory_iterator entry(m_modelsDir, error), end; !error && entry != end;
         entry.increment(error)) {
        // A directory that bears the model's name is skipped.
        if (entry->path().filename() == fileName && entry->is_regular_file(error)) {
            return entry->path().string();
        }
    }
    return std::string();
}
