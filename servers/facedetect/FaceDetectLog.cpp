/*
 * Defines the log category that the whole service uses; messages below info level are off by
 * default.
 */
#include "FaceDetectLog.h"

Q_LOGGING_CATEGORY(lcFaceDetect, "ombrel.facedetect", QtInfoMsg)
