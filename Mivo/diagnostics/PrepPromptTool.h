#pragma once
// The developer tool that builds a meeting's preparation prompt from a notes file, a title and attendee
// addresses, reading the company websites it finds on the way.
//
// Thread rule: main thread, with an application object; blocks until the prompt is built.
#include "prep/SafeFetch.h"
#include "summaries/SummaryService.h"

#include <QString>
#include <QStringList>

class QTextStream;

namespace PrepPromptTool {

struct Options {
    // How the sites are read; the product's public-only reads by default.
    FetchPolicy policy;
    // The summary service the prompt is asked of (tests script its engine).
    SummaryService::Options service;
};

// "sites: […]", "took N s", an empty line and the prompt, or a "failed: " line; returns the exit status (1 after
// a "failed: " line, else 0).
int run(const QString& notesPath, const QString& title, const QStringList& emails, QTextStream& out,
        const Options& options = {});

} // namespace PrepPromptTool
