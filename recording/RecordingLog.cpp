/*
 * Holds the single definition behind the header's logging category; a second would break linking.
 */
#include "recording/RecordingLog.h"

Q_LOGGING_CATEGORY(lcRecording, "zevrin.recording")
