#include "JsonDuplicateKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

// From an opening quote to its closing quote, or to the end of a text cut short.
int stringEnd(const QByteArray &json, int quote)
{
    int at = quote + 1;
    while (at < json.size() && json.at(at) != '"') {
        at += json.at(at) == '\\' ? 2 : 1;
    }
    return std::min<int>(at, json.size() - 1);
}

// The key as the parser reads it: a literal with escapes goes through the parser itself, as the
// one string of an array, which has no keys to leak.
QString keyOf(const QByteArray &literal)
{
    if (!literal.contains('\\')) {
        return QString::fromUtf8(literal.mid(1, literal.size() - 2));
    }
    return QJsonDocument::fromJson('[' + literal + ']').array().at(0).toString();
}

} // namespace

bool JsonDuplicateKeys::found(const QByteArray &json)
{
    // The keys of every object still open, innermost last; arrays have no entry.
    std::vector<QSet<QString>> openObjects;
    std::vector<bool> inObject;
    bool expectingKey = false;
    for (int at = 0; at < json.size(); ++at) {
        switch (json.at(at)) {
        case '"': {
            const int end = stringEnd(json, at);
            if (expectingKey) {
                const QString key = keyOf(json.mid(at, end - at + 1));
                if (openObjects.back().contains(key)) {
                    return true;
                }
                openObjects.back().insert(key);
                expectingKey = false;
            }
            at = end;
            break;
        }
        case '{':
            openObjects.emplace_back();
            inObject.push_back(true);
            expectingKey = true;
            break;
        case '[':
            inObject.push_back(false);
            expectingKey = false;
            break;
        case '}':
        case ']':
            if (!inObject.empty()) {
                if (inObject.back()) {
                    openObjects.pop_back();
                }
                inObject.pop_back();
            }
            expectingKey = false;
            break;
        case ',':
            expectingKey = !inObject.empty() && inObject.back();
            break;
        default:
            break;
        }
    }
    return false;
}
