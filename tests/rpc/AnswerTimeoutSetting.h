#pragma once

// Shortens the time the assess-stock clients wait for an answer (OMBREL_ANSWER_TIMEOUT_MS)
// for every client built while the object lives.
class AnswerTimeoutSetting {
public:
    explicit AnswerTimeoutSetting(int milliseconds);
    ~AnswerTimeoutSetting();

    AnswerTimeoutSetting(const AnswerTimeoutSetting &) = delete;
    AnswerTimeoutSetting &operator=(const AnswerTimeoutSetting &) = delete;
};
