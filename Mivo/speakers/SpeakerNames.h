#pragma once
// The voice naming rules: put the call's diarised voices on the other side's lines, and names on the voices, from
// stored voiceprints, introductions, invitees, heard self-introductions and the meeting page's spans. The callers
// log and store; these functions keep nothing.
//
// Order after a call: withoutYou (the user's own tile out of the spans), assign, voices, name, fromMeetingApp,
// label.
//
// Thread rule: pure functions; any thread.
#include "library/TranscriptLine.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoiceRecords.h"

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

namespace SpeakerNames {

// Lower-case words a self-introduction never takes for a name.
[[nodiscard]] const std::set<QString>& notNames();

// The spans without the names whose marks overlap the user's speech clearly more than the other side's.
[[nodiscard]] std::vector<SpeakingSpan> withoutYou(const std::vector<SpeakingSpan>& spans,
                                                   const std::vector<TranscriptLine>& lines);
// Every other-side line given the voice that speaks most during it (or a turn at most 2 s away); an exact tie
// goes to the lower voice identifier.
[[nodiscard]] std::vector<TranscriptLine> assign(std::vector<TranscriptLine> lines, const std::vector<Turn>& turns);
// The meeting's voices in order of first appearance on the lines, those heard for 4 s or more, numbered from 2.
[[nodiscard]] std::vector<Voice> voices(const std::vector<TranscriptLine>& lines, const std::vector<Turn>& turns,
                                        const std::map<int, std::vector<float>>& centroids);
// The voices named where the rules allow: voiceprints, then introductions of invitees, elimination, heard names.
[[nodiscard]] std::vector<Voice> name(std::vector<Voice> voices, const std::vector<TranscriptLine>& lines,
                                      const std::vector<Candidate>& invitees, const std::vector<Candidate>& known);
// Voice id → the meeting-page name that dominates that voice's turns.
[[nodiscard]] std::map<int, QString> fromMeetingApp(const std::vector<Voice>& voices, const std::vector<Turn>& turns,
                                                    const std::vector<SpeakingSpan>& spans);
// The other side's lines (not named by hand) given the name of their voice: `names` by e-mail, else the heard
// name, else "Speaker <number>"; a line whose voice is not in the list loses its name.
[[nodiscard]] std::vector<TranscriptLine> label(std::vector<TranscriptLine> lines, const std::vector<Voice>& voices,
                                                const std::map<QString, QString>& names);
// E-mails of the invitees the text introduces by first name, in invitee order.
[[nodiscard]] QStringList introduced(const QString& text, const std::vector<Candidate>& invitees);
// Names the text's speaker gives for themself, as written, in order, repeats kept.
[[nodiscard]] QStringList selfIntroductions(const QString& text);

} // namespace SpeakerNames
