#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads the input as a face-detection reply, as the masker does, and paints the faces it
// lists onto a small picture. Every listed record must give one box, and no box may reach
// coordinates whose arithmetic could overflow.
class FaceReplyHarness {
public:
    FaceReplyHarness();

    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    QImage m_picture;
};
