/*
 * Reads the list file line by line into m_photos, cutting each line at its first '#'. A line whose
 * first field is not a number, such as a blank or comment line, is skipped. A count without a
 * path, or a negative count, stops the load with the file name and line number.
 */
#include "HeldSet.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

HeldSet HeldSet::load(const std::string &listPath)
{
    std::ifstream list(listPath);
    if (!list) {
        throw std::runtime_error("cannot read " + listPath);
    }
    HeldSet set;
    std::string line;
    for (int number = 1; std::getline(list, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        Photo photo;
        if (!(fields >> photo.faces)) {
            continue;
        }
        if (!(fields >> photo.path) || photo.faces < 0) {
            throw std::runtime_error(listPath + ":" + std::to_string(number) + ": expected a face count and a path");
        }
        set.m_photos.push_back(photo);
    }
    return set;
}
