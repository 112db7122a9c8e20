#pragma once

#include <opencv2/core/mat.hpp>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <string>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// A JPEG decoded into blue, green and red rows at a reduced scale (libjpeg's DCT scaling), a band
// at a time, so that the rows at the top can be searched while the rest is decoded. The pixels
// are those that OpenCV's imdecode gives at the same reduction. Pictures of one or three
// components only (grey, YCbCr, RGB); other JPEGs, and anything that is no JPEG, have no size.
class JpegBands {
public:
    // Reads the header of bytes, which must outlive this object.
    JpegBands(const std::string &bytes, int reduction);
    ~JpegBands();
    JpegBands(const JpegBands &) = delete;
    JpegBands &operator=(const JpegBands &) = delete;

    // The decoded picture's size; empty when the header cannot be read or the JPEG is of another
    // kind.
    cv::Size size() const;
    // Decodes into picture, of size() and 8-bit three channels, calling rowsDone(rows) with the
    // number of complete rows after each band; false when libjpeg gives up (the rows done stay).
    // Corrupt data that libjpeg decodes anyway is decoded, as imdecode does.
    bool decode(cv::Mat &picture, const std::function<void(int)> &rowsDone);
    // The flag that has imdecode give a colour picture at that reduction (1, 2, 4 or 8).
    static int imdecodeFlag(int reduction);

private:
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf escape;
    };
    static void escape(j_common_ptr info);
    static void ignoreMessage(j_common_ptr info, int level);

    Errors m_errors;
    jpeg_decompress_struct m_info{};
    bool m_created = false;
    cv::Size m_size;
};
