// Why a capture run failed: the step that failed and the FFmpeg (or SDL) code it returned, as
// one value, so that it crosses from the capture thread to the main thread whole (in a signal,
// or read from an atomic). Any thread.
#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// The steps of a capture run, in the order it takes them. The numbers are the ones the log
// has always shown for each step.
enum class CaptureStage : int32_t {
    None = 0,
    OpenInput = 1,       // the back end could not open the devices
    NoPictureStream = 3, // the input has no picture stream
    AllocateDecoder = 4,
    FindDecoder = 5,
    OpenDecoder = 6,
    InitSdl = 7,
    Read = 9,            // the device failed, or sent no picture for too long: the run ends
    DecodeSound = 10,    // a sound packet did not decode; the run goes on
    DecodePicture = 11,  // a picture packet did not decode; the run goes on
};

struct CaptureFailure {
    CaptureStage stage = CaptureStage::None;
    int32_t code = 0; // FFmpeg's AVERROR, SDL's return value, or 0 where the step has none

    bool failed() const { return stage != CaptureStage::None; }
};

// For the log: "read (stage 9): Connection timed out (-110)", "none". The stage alone has its
// own name, so that a test framework's own toString finds no rival for the enum.
QString toString(const CaptureFailure& failure);
QString captureStageName(CaptureStage stage);

Q_DECLARE_METATYPE(CaptureFailure)
