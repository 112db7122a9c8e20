/*
 * Decodes a JPEG from memory with libjpeg, a band at a time. libjpeg's fatal errors longjmp back
 * to setjmp points in the constructor and in decode(), and its warnings are silenced. The
 * constructor reads the header and sets the scale and the BGR output to learn the output size, and
 * decode() then fills the caller's Mat band by band, reporting the rows done after each one.
 */
#include "JpegBands.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace {

// Rows asked of libjpeg between two reports: few enough that the first tiles can start early,
// enough that the reports cost nothing.
constexpr int kBandRows = 32;

} // namespace

void JpegBands::escape(j_common_ptr info)
{
    // libjpeg's error_exit must not return; this jumps to the setjmp armed most recently.
    std::longjmp(reinterpret_cast<Errors *>(info->err)->escape, 1);
}

void JpegBands::ignoreMessage(j_common_ptr, int) {}

JpegBands::JpegBands(const std::string &bytes, int reduction)
{
    m_info.err = jpeg_std_error(&m_errors.manager);
    m_errors.manager.error_exit = escape;
    m_errors.manager.emit_message = ignoreMessage;
    // Armed before jpeg_create_decompress so that an error while reading the header lands here
    // with an empty size.
    if (setjmp(m_errors.escape) != 0) {
        m_size = cv::Size();
        return;
    }
    jpeg_create_decompress(&m_info);
    // Lets the destructor destroy only what was created.
    m_created = true;
    jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK ||
        (m_info.num_components != 1 && m_info.num_components != 3)) {
        return;
    }
    m_info.scale_num = 1;
    // A reduction of 4 on a 4000 x 3000 picture gives 1000 x 750.
    m_info.scale_denom = static_cast<unsigned int>(reduction);
    // As imdecode asks for its colour pictures, with blue first, as OpenCV keeps them.
    m_info.out_color_space = JCS_EXT_BGR;
    // Computes output_width and output_height without decoding any pixels.
    jpeg_calc_output_dimensions(&m_info);
    m_size = cv::Size(static_cast<int>(m_info.output_width), static_cast<int>(m_info.output_height));
}

JpegBands::~JpegBands()
{
    if (m_created) {
        jpeg_destroy_decompress(&m_info);
    }
}

cv::Size JpegBands::size() const
{
    return m_size;
}

bool JpegBands::decode(cv::Mat &picture, const std::function<void(int)> &rowsDone)
{
    // The target must match exactly, since libjpeg writes three bytes per pixel straight into its
    // rows.
    if (m_size.empty() || picture.size() != m_size || picture.type() != CV_8UC3) {
        return false;
    }
    // Armed again, because the constructor's setjmp belongs to a frame that has returned.
    if (setjmp(m_errors.escape) != 0) {
        return false;
    }
    jpeg_start_decompress(&m_info);
    JSAMPROW rows[kBandRows];
    while (m_info.output_scanline < m_info.output_height) {
        const int top = static_cast<int>(m_info.output_scanline);
        // The last band may be shorter: with a height of 750, the band at top 736 holds 14 rows.
        const int count = std::min(kBandRows, m_size.height - top);
        for (int row = 0; row < count; ++row) {
            rows[row] = picture.ptr<JSAMPLE>(top + row);
        }
        for (int done = 0; done < count;) {
            const auto read = jpeg_read_scanlines(&m_info, rows + done, static_cast<JDIMENSION>(count - done));
            // A read that makes no progress counts as failure, so the loop cannot spin forever.
            if (read == 0) {
                return false;
            }
            done += static_cast<int>(read);
        }
        // Reports the total number of complete rows, not the size of the band.
        rowsDone(top + count);
    }
    jpeg_finish_decompress(&m_info);
    return true;
}

int JpegBands::imdecodeFlag(int reduction)
{
    switch (reduction) {
    case 2:
        return cv::IMREAD_REDUCED_COLOR_2;
    case 4:
        return cv::IMREAD_REDUCED_COLOR_4;
    case 8:
        return cv::IMREAD_REDUCED_COLOR_8;
    // Any other reduction, 1 included, decodes at full size.
    default:
        return cv::IMREAD_COLOR;
    }
}
