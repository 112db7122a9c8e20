#include "PictureHeader.h"

#include <cstdint>

namespace {

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
const std::string kJpegStart("\xff\xd8", 2);
const std::string kJpegEnd("\xff\xd9", 2);

constexpr unsigned char kStartOfScan = 0xda;

uint32_t bigEndian(const std::string &bytes, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Start-of-frame markers carry the size; 0xc4, 0xc8 and 0xcc in the same range do not.
bool isStartOfFrame(unsigned char marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers that stand alone, without a length: restarts, the start of image and TEM.
bool hasNoLength(unsigned char marker)
{
    return (marker >= 0xd0 && marker <= 0xd8) || marker == 0x01;
}

cv::Size sizeOf(uint32_t width, uint32_t height)
{
    // PNG allows sizes up to 2^31 - 1; anything past int is refused as unreadable.
    constexpr uint32_t kLargest = 0x7fffffff;
    if (width == 0 || height == 0 || width > kLargest || height > kLargest) {
        return cv::Size();
    }
    return cv::Size(static_cast<int>(width), static_cast<int>(height));
}

} // namespace

PictureHeader PictureHeader::read(const std::string &bytes)
{
    if (bytes.compare(0, kJpegStart.size(), kJpegStart) == 0) {
        return readJpeg(bytes);
    }
    if (bytes.compare(0, kPngSignature.size(), kPngSignature) == 0) {
        return readPng(bytes);
    }
    return PictureHeader();
}

PictureHeader PictureHeader::readJpeg(const std::string &bytes)
{
    PictureHeader header;
    header.m_format = Format::Jpeg;
    size_t at = kJpegStart.size();
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xff) {
            return header;
        }
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xff) {
            ++at; // fill byte before a marker
            continue;
        }
        if (hasNoLength(marker)) {
            at += 2;
            continue;
        }
        const size_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2) {
            return header;
        }
        if (isStartOfFrame(marker) && at + 9 <= bytes.size()) {
            header.m_size = sizeOf(bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2));
        }
        if (marker == kStartOfScan) {
            // Inside the compressed data 0xff is always escaped, so an end marker after the
            // first scan can only be the real end of the picture.
            const size_t end = bytes.rfind(kJpegEnd);
            header.m_complete = end != std::string::npos && end > at;
            return header;
        }
        at += 2 + length;
    }
    return header;
}

PictureHeader PictureHeader::readPng(const std::string &bytes)
{
    // The signature is followed by the IHDR chunk: length, type, width, height.
    PictureHeader header;
    header.m_format = Format::Png;
    const size_t ihdr = kPngSignature.size();
    if (bytes.size() < ihdr + 16 || bytes.compare(ihdr + 4, 4, "IHDR") != 0) {
        return header;
    }
    header.m_size = sizeOf(bigEndian(bytes, ihdr + 8, 4), bigEndian(bytes, ihdr + 12, 4));
    const size_t end = bytes.rfind("IEND");
    header.m_complete = end != std::string::npos && end > ihdr;
    return header;
}
