// The recording's logging category, "zevrin.recording" (QT_LOGGING_RULES filters it), and the
// line for a failed FFmpeg call in it. Any thread.
#pragma once

#include "capture/FFmpegUtil.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRecording)

// The tag, the call, the error text and the code of a failed FFmpeg call.
#define REC_LOG_FAIL(tag, call, code)                                                              \
    qCDebug(lcRecording, "%s: %s failed: %s (%d)", tag, call, qPrintable(ff::errorText(code)), (code))
