#pragma once

#include <string>
#include <vector>

// The photographs that detection is scored on, read from a list file: one line per picture,
// the number of faces counted by hand and the picture's path; '#' starts a comment.
class HeldSet {
public:
    struct Photo {
        std::string path;
        int faces = 0;
    };

    // Throws std::runtime_error when the file cannot be read or a line is malformed.
    static HeldSet load(const std::string &listPath);

    const std::vector<Photo> &photos() const { return m_photos; }

private:
    std::vector<Photo> m_photos;
};
