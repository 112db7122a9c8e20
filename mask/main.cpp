// ombrel-mask: masks the faces in many pictures at once (src/batch, and its manual page
// ombrel-mask.1 beside this file).
#include "MaskProgram.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrel-mask"));
    return MaskProgram::run(QCoreApplication::arguments());
}
