/*
 * Sets OMBREL_ANSWER_TIMEOUT_MS when constructed and unsets it when destroyed.
 */
#include "AnswerTimeoutSetting.h"

#include <QByteArray>
#include <QtGlobal>

AnswerTimeoutSetting::AnswerTimeoutSetting(int milliseconds)
{
    qputenv("OMBREL_ANSWER_TIMEOUT_MS", QByteArray::number(milliseconds));
}

AnswerTimeoutSetting::~AnswerTimeoutSetting()
{
    qunsetenv("OMBREL_ANSWER_TIMEOUT_MS");
}
