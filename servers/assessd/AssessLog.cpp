/*
 * Defines the ombrel.assessd log category; debug messages are off unless enabled.
 */
#include "AssessLog.h"

Q_LOGGING_CATEGORY(lcAssessd, "ombrel.assessd", QtInfoMsg)
