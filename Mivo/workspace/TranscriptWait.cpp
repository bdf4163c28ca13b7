/*
 * Maps the Whisper row's state to the title, detail and button text of a waiting take. One switch
 * does the work and nothing is kept between calls, so a page gets fresh progress by calling again
 * with the new state.
 */
#include "workspace/TranscriptWait.h"

std::optional<TranscriptWait> transcriptWait(bool takeWaits, const ModelRowState& whisper)
{
    if (!takeWaits)
        return std::nullopt;
    TranscriptWait w;
    w.title = QStringLiteral("Transcript waits for the speech model");
    const QString then = QStringLiteral(" The transcript is written from the recording once it is ready.");
    switch (whisper.kind) {
    case ModelRowState::Kind::download:
        w.detail = QStringLiteral("This call was recorded before a speech model was on this computer. Download Whisper "
                                  "and the transcript is written from the recording, here on this computer.");
        w.action = QStringLiteral("Download Whisper");
        break;
    case ModelRowState::Kind::downloading:
        // The test is for a known fraction, so a download at zero still reads "0 %". The cast cuts
        // the decimals off: 0.999 gives 99, and 100 shows once the fraction reaches 1.
        w.detail = (whisper.fraction ? QStringLiteral("Whisper is downloading (%1 %).").arg(int(*whisper.fraction * 100))
                                     : QStringLiteral("Whisper is downloading.")) + then;
        break;
    case ModelRowState::Kind::preparing:
        w.detail = QStringLiteral("Whisper is getting ready for this computer.") + then;
        break;
    case ModelRowState::Kind::waiting:
        w.detail = QStringLiteral("Whisper's download: ") + whisper.text + QLatin1Char('.') + then;
        break;
    case ModelRowState::Kind::unavailable:
        w.detail = QStringLiteral("Whisper can't be set up: ") + whisper.text + QLatin1Char('.');
        w.action = QStringLiteral("Try again");
        break;
    // The one case that replaces the waiting title set above, since nothing is left to wait for.
    case ModelRowState::Kind::ready:
        w.title = QStringLiteral("Writing the transcript");
        w.detail = QStringLiteral("Whisper is ready; the transcript is written from the recording.");
        break;
    }
    return w;
}
