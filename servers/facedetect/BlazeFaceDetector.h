#pragma once

#include "FaceDetector.h"
#include "XnnpackNetwork.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// MediaPipe's BlazeFace network, read from one of its ONNX files (the 128x128 front-camera or
// the 256x256 back-camera model). The network sees the image letterboxed into its square
// input and answers with 896 anchor-relative boxes, which are decoded and merged here.
class BlazeFaceDetector : public FaceDetector {
public:
    // Throws std::runtime_error when the file is not a network that XnnpackNetwork can run.
    BlazeFaceDetector(const std::string &modelPath, int inputSide, float minScore);

    std::string name() const override;
    int inputSide() const override;
    std::vector<ScoredBox> detect(const cv::Mat &bgr) const override;

private:
    // One output pair of the network: a square grid of cells with a few anchors each.
    struct AnchorGrid {
        int cells;
        int anchorsPerCell;
    };

    void fillInput(const cv::Mat &bgr, XnnpackNetwork &net) const;
    size_t takeNet() const;
    void giveBack(size_t net) const;
    std::vector<ScoredBox> decode(const std::vector<XnnpackNetwork::Output> &outputs, float pixelsPerUnit) const;
    void decodeGrid(const cv::Mat &scores, const cv::Mat &boxes, const AnchorGrid &grid, float pixelsPerUnit,
                    std::vector<ScoredBox> &found) const;

    // A network keeps its input and outputs in its own buffers, so one pass at a time on each;
    // one network a core lets the tiles of a picture, and several pictures, run side by side.
    std::vector<std::unique_ptr<XnnpackNetwork>> m_nets;
    mutable std::vector<size_t> m_idleNets;
    mutable std::mutex m_netMutex;
    mutable std::condition_variable m_netReturned;
    int m_inputSide;
    float m_minScore;
};
