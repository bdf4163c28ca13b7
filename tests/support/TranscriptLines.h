#pragma once
// Transcript lines for tests, built in one call. Any thread.
#include "library/TranscriptLine.h"

// A line of `speaker` at `start` saying `text`, without words.
inline TranscriptLine said(TranscriptLine::Speaker speaker, double start, const QString& text)
{
    TranscriptLine line;
    line.speaker = speaker;
    line.start = start;
    line.text = text;
    return line;
}
