#pragma once

#include <opencv2/core/types.hpp>

#include <string>

// What the first and last bytes of an uploaded file say about the picture, read before any
// decoding: its format, its size in pixels, and whether the file runs to its end marker.
// Knowing the size first lets the service refuse a picture that would not fit in memory.
class PictureHeader {
public:
    enum class Format { Unknown, Jpeg, Png };

    static PictureHeader read(const std::string &bytes);

    Format format() const { return m_format; }
    // Empty when the header holds no readable size.
    cv::Size size() const { return m_size; }
    // False when the file stops before its end marker, as an interrupted upload does.
    bool complete() const { return m_complete; }

private:
    static PictureHeader readJpeg(const std::string &bytes);
    static PictureHeader readPng(const std::string &bytes);

    Format m_format = Format::Unknown;
    cv::Size m_size;
    bool m_complete = false;
};
