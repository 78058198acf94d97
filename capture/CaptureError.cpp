/*
 * Turns a capture failure into one line of log text, built up from the stage's name, its number
 * and, where there is one, the code.
 */
#include "capture/CaptureError.h"

#include "capture/FFmpegUtil.h"

QString captureStageName(CaptureStage stage)
{
    switch (stage) {
    case CaptureStage::None: return QStringLiteral("none");
    case CaptureStage::OpenInput: return QStringLiteral("open input");
    case CaptureStage::NoPictureStream: return QStringLiteral("no picture stream");
    case CaptureStage::AllocateDecoder: return QStringLiteral("allocate decoder");
    case CaptureStage::FindDecoder: return QStringLiteral("find decoder");
    case CaptureStage::OpenDecoder: return QStringLiteral("open decoder");
    case CaptureStage::InitSdl: return QStringLiteral("initialise SDL");
    case CaptureStage::Read: return QStringLiteral("read");
    case CaptureStage::DecodeSound: return QStringLiteral("decode sound");
    case CaptureStage::DecodePicture: return QStringLiteral("decode picture");
    }
    // Reached only by a value that no enumerator has, such as 2 cast to the enum, which gives
    // "stage 2"; without a default label, compilers can warn when a new stage lacks a case.
    return QStringLiteral("stage %1").arg(static_cast<int>(stage));
}

QString toString(const CaptureFailure& failure)
{
    // A code left beside stage None is ignored here.
    if (!failure.failed())
        return captureStageName(failure.stage);
    QString text = captureStageName(failure.stage) + QStringLiteral(" (stage %1)").arg(static_cast<int>(failure.stage));
    // SDL's codes are not FFmpeg's: only negative FFmpeg codes have an error text.
    if (failure.code < 0 && failure.stage != CaptureStage::InitSdl)
        text += QStringLiteral(": ") + ff::errorText(failure.code);
    // Positive codes and SDL's get the bare number: InitSdl with -1 reads "initialise SDL (stage
    // 7) (-1)".
    if (failure.code != 0)
        text += QStringLiteral(" (%1)").arg(failure.code);
    return text;
}
