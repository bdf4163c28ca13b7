#pragma once
// The summary side's developer tools: summarise a transcript file as the application does, and list the models
// on disk.
//
// Thread rule: main thread, with an application object; each call blocks until its tool is done.
#include <QString>
#include <QStringList>

class QTextStream;

namespace SummaryTools {

// "--dev-summarize": the engine line, "took", and the summary as sorted JSON; returns the exit status (1 after a
// "failed: " line or without the summary model, else 0).
int summarize(const QString& path, const QString& userName, const QStringList& others, QTextStream& out);
// "--dev-models": three lines from what is on disk.
void listModels(QTextStream& out);

} // namespace SummaryTools
