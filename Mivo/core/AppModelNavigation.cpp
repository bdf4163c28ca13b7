// The application model: the revision and pulse counters and the sections shown.
#include "core/AppModel.h"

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
