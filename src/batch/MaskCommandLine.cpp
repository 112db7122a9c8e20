/*
 * Turns ombrel-mask's arguments into a request and a filled MaskOptions, and builds the texts
 * printed for help, the version and a wrong command line. parse() checks in a fixed order:
 * unparsable arguments first, then help, then version. Each of these ends parsing before any
 * option value is looked at. Then come the output folder, the format, the service URL, the job
 * count and the paths, and the first problem found returns Wrong. Unset options keep MaskOptions'
 * defaults, except jobs, which the caller supplies.
 */
#include "MaskCommandLine.h"

#include "Version.h"

#include <QCommandLineParser>
#include <QUrl>

namespace {

// The upper bound for --jobs; a larger number is refused as wrong, not clamped.
constexpr int mostJobs = 256;

// Descriptions are empty because helpText() writes the whole help text itself.
const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                      QStringLiteral("DIR"));
const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
const QCommandLineOption serviceOption(QStringLiteral("service"), QString(), QStringLiteral("URL"));
// A flag without a value; only whether it is present is read.
const QCommandLineOption boxesOption(QStringList{QStringLiteral("boxes")});
const QCommandLineOption jobsOption({QStringLiteral("j"), QStringLiteral("jobs")}, QString(), QStringLiteral("N"));
// Plain options rather than the parser's built-in ones, so parse() returns them as requests and
// the caller prints the texts.
const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption versionOption(QStringList{QStringLiteral("version")});

// A Wrong result carries default options and the problem text.
MaskCommandLine::Parsed wrong(const QString &problem)
{
    return {MaskCommandLine::Request::Wrong, MaskOptions(), problem};
}

// Sets the format and its suffix; false for a name that is none of them.
bool readFormat(const QString &name, MaskOptions &options)
{
    // Each known name maps to a format, and the name itself becomes the suffix, so "jpg" gives
    // copies ending in .jpg. Matching is exact and case-sensitive: "PNG" and "jpeg" are unknown.
    const struct {
        const char *name;
        MaskedPicture::Format format;
    } formats[] = {{"webp", MaskedPicture::Format::WebP},
                   {"png", MaskedPicture::Format::Png},
                   {"jpg", MaskedPicture::Format::Jpeg}};
    for (const auto &known : formats) {
        if (name == QLatin1String(known.name)) {
            options.format = known.format;
            options.suffix = name;
            return true;
        }
    }
    return false;
}

bool isWebUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

MaskCommandLine::Parsed MaskCommandLine::parse(const QStringList &arguments, int defaultJobs)
{
    QCommandLineParser parser;
    parser.addOptions({outputOption, formatOption, serviceOption, boxesOption, jobsOption, helpOption, versionOption});
    // An unknown option or a missing value ends parsing here, with the parser's own message.
    if (!parser.parse(arguments)) {
        return wrong(parser.errorText());
    }
    // Help and version win over any other argument, even a wrong value: "--help --jobs 0" asks for
    // help.
    if (parser.isSet(helpOption)) {
        return {Request::Help, MaskOptions(), QString()};
    }
    if (parser.isSet(versionOption)) {
        return {Request::Version, MaskOptions(), QString()};
    }
    Parsed parsed{Request::Mask, MaskOptions(), QString()};
    MaskOptions &options = parsed.options;
    // Set before --jobs is read, so an absent option keeps the caller's default.
    options.jobs = defaultJobs;
    if (parser.isSet(outputOption)) {
        options.outputDirectory = parser.value(outputOption);
        // An explicit empty value is refused; without the option, the default folder stays.
        if (options.outputDirectory.isEmpty()) {
            return wrong(QStringLiteral("--output needs a folder"));
        }
    }
    // readFormat changes format and suffix only on success; on failure the whole command line is
    // refused anyway.
    if (parser.isSet(formatOption) && !readFormat(parser.value(formatOption), options)) {
        return wrong(QStringLiteral("unknown format '%1': choose webp, png or jpg").arg(parser.value(formatOption)));
    }
    if (parser.isSet(serviceOption)) {
        options.serviceUrl = parser.value(serviceOption);
        // The URL is kept as given once it passes the check.
        if (!isWebUrl(options.serviceUrl)) {
            return wrong(
                QStringLiteral("--service needs an http:// or https:// URL, not '%1'").arg(options.serviceUrl));
        }
    }
    if (parser.isSet(jobsOption)) {
        bool number = false;
        options.jobs = parser.value(jobsOption).toInt(&number);
        // toInt fails on text such as "4x" or an empty value; 0 and 257 parse but are out of range
        // and refused too.
        if (!number || options.jobs < 1 || options.jobs > mostJobs) {
            return wrong(QStringLiteral("--jobs needs a whole number from 1 to %1, not '%2'")
                             .arg(mostJobs)
                             .arg(parser.value(jobsOption)));
        }
    }
    options.boxes = parser.isSet(boxesOption);
    options.paths = parser.positionalArguments();
    // Every argument that is not an option is taken as a path; at least one is needed.
    if (options.paths.isEmpty()) {
        return wrong(QStringLiteral("no picture or folder given"));
    }
    return parsed;
}

QString MaskCommandLine::helpText()
{
    // %1 is filled with MaskOptions' default service URL, so the help shows the same default that
    // parse() leaves in place.
    return QStringLiteral(
               "Usage: ombrel-mask [--output DIR] [--format webp|png|jpg] [--service URL] [--boxes] [--jobs N] "
               "PATH...\n"
               "Masks the faces in pictures: each face is covered by an opaque white box in a copy of the picture.\n"
               "\n"
               "PATH is a picture or a folder; folders are walked with their subfolders. Files that are not\n"
               "pictures are skipped. The originals are never changed.\n"
               "\n"
               "  -o, --output DIR   where the masked copies go, laid out as the pictures are below the\n"
               "                     deepest folder holding every PATH (default: masked)\n"
               "      --format F     webp, png or jpg (default: webp)\n"
               "      --service URL  the face-detection service (default: %1);\n"
               "                     the one installed with ombrel-mask is started when none answers there\n"
               "      --boxes        beside each masked copy, a JSON file of the boxes painted on it\n"
               "  -j, --jobs N       pictures masked at once (default: the number of processor cores)\n"
               "  -h, --help         this text\n"
               "      --version      the version\n"
               "\n"
               "Exit status: 0 when every picture was masked, 1 when some were not, 2 for a wrong command line.\n"
               "Ctrl-C stops cleanly: copies being written are finished, nothing half-written is left.\n"
               "More in the manual: man ombrel-mask\n")
        .arg(MaskOptions().serviceUrl);
}

QString MaskCommandLine::versionText()
{
    return QStringLiteral("ombrel-mask %1\n").arg(Version().versionName());
}

QString MaskCommandLine::wrongText(const QString &problem)
{
    // The problem, prefixed by the program's name, then a line pointing to --help.
    return QStringLiteral("ombrel-mask: %1\nTry 'ombrel-mask --help'.\n").arg(problem);
}
