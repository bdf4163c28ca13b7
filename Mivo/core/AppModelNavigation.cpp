// The application model: the revision and pulse counters, the sections shown, and the search sheet's forwards to
// the search host.
#include "core/AppModel.h"
#include "core/AppSearchHost.h"

void AppModel::raiseTranscriptRevision()
{
    ++m_transcriptRevision;
    emit transcriptRevisionChanged();
}

void AppModel::raiseSuccessPulse()
{
    ++m_successPulse;
    emit successPulseChanged();
}

std::vector<AppSection> AppModel::visibleSections() const { return AppSections::visible(m_options.ownerBuild); }

void AppModel::openSearch(const QString& kind, bool people) { m_searchHost->openSearch(kind, people); }

void AppModel::openSearch(Meeting* meeting) { m_searchHost->openSearch(meeting); }
