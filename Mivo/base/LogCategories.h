#pragma once
#include <QLoggingCategory>

// One logging category per log area, named "mivo.<area>". A message on one of them reaches the log as
// "<area>: <message>", exactly the line `Log::write` gives for the same text (see LogMessages.h). Our lines go
// through them, so that QT_LOGGING_RULES (e.g. "mivo.store.info=false") can silence or raise an area:
//     qCInfo(lcStore).noquote() << QStringLiteral("could not %1").arg(x);
// Stream ONE QString, unquoted: QDebug quotes strings and puts a space between streamed parts otherwise. Info or
// warning gives the same line (the level is not written). Debug messages are off by default (enable with
// QT_LOGGING_RULES="mivo.*.debug=true"); info and above are on. `Log::write` stays for a line whose area is not
// fixed at the call site (a prefix handed in by the caller).
//
// Every category of the program is declared here and defined once in LogCategories.cpp, whichever folder uses it
// (scripts/check-log-categories, a test, refuses a second definition or one elsewhere).
//
// Thread rule: any thread, as Qt's logging is.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
Q_DECLARE_LOGGING_CATEGORY(lcCall)
Q_DECLARE_LOGGING_CATEGORY(lcCalls)
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcChunks)
Q_DECLARE_LOGGING_CATEGORY(lcEcho)
Q_DECLARE_LOGGING_CATEGORY(lcFfmpeg)
Q_DECLARE_LOGGING_CATEGORY(lcFocus)
Q_DECLARE_LOGGING_CATEGORY(lcGenie)
Q_DECLARE_LOGGING_CATEGORY(lcGoogle)
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)
Q_DECLARE_LOGGING_CATEGORY(lcHub)
Q_DECLARE_LOGGING_CATEGORY(lcInvite)
Q_DECLARE_LOGGING_CATEGORY(lcIsland)
Q_DECLARE_LOGGING_CATEGORY(lcJoinReminder)
Q_DECLARE_LOGGING_CATEGORY(lcLab)
Q_DECLARE_LOGGING_CATEGORY(lcLanguage)
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcMenubar)
Q_DECLARE_LOGGING_CATEGORY(lcMigration)
Q_DECLARE_LOGGING_CATEGORY(lcModels)
Q_DECLARE_LOGGING_CATEGORY(lcNotes)
Q_DECLARE_LOGGING_CATEGORY(lcNotice)
Q_DECLARE_LOGGING_CATEGORY(lcNotify)
Q_DECLARE_LOGGING_CATEGORY(lcOpen)
Q_DECLARE_LOGGING_CATEGORY(lcOwner)
// The owner statistics client: its lines read "owner analytics: ...".
Q_DECLARE_LOGGING_CATEGORY(lcOwnerAnalytics)
Q_DECLARE_LOGGING_CATEGORY(lcPaste)
Q_DECLARE_LOGGING_CATEGORY(lcPeople)
Q_DECLARE_LOGGING_CATEGORY(lcPermissions)
Q_DECLARE_LOGGING_CATEGORY(lcPhoto)
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
Q_DECLARE_LOGGING_CATEGORY(lcPrepPrompt)
Q_DECLARE_LOGGING_CATEGORY(lcPrompter)
Q_DECLARE_LOGGING_CATEGORY(lcRecord)
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
Q_DECLARE_LOGGING_CATEGORY(lcRedo)
Q_DECLARE_LOGGING_CATEGORY(lcSample)
Q_DECLARE_LOGGING_CATEGORY(lcSchedule)
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcSpeakers)
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcSummary)
Q_DECLARE_LOGGING_CATEGORY(lcTab)
Q_DECLARE_LOGGING_CATEGORY(lcTour)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcUpdateEmails)
Q_DECLARE_LOGGING_CATEGORY(lcUpdates)
Q_DECLARE_LOGGING_CATEGORY(lcWebsite)
Q_DECLARE_LOGGING_CATEGORY(lcWhisper)
Q_DECLARE_LOGGING_CATEGORY(lcWhiteboard)
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)
Q_DECLARE_LOGGING_CATEGORY(lcWriter)
