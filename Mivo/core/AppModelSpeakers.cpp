// The application model: the index upkeep, the speaker naming object and what follows a filed take, made over the
// model's services, and what the naming writes followed.
#include "core/AppModel.h"

#include "services/SpeakerNamingFactory.h"

void AppModel::makeSpeakers()
{
    m_searchUpkeep = std::make_unique<SearchUpkeep>(SearchUpkeep::Services{search(), capture(), calls(), store()});
    m_speakers = SpeakerNamingFactory::make({store(), capture(), calls(), *m_googleAccount, defaults(), m_network.get()},
                                            m_options.makeActiveSpeakers ? m_options.makeActiveSpeakers(*this) : nullptr);
    m_takeFollowUp = std::make_unique<TakeFollowUp>(TakeFollowUp::Services{*m_speakers, summaries(), capture(), store(), *m_searchUpkeep});
    connect(m_speakers.get(), &SpeakerNaming::transcriptWritten, this, &AppModel::raiseTranscriptRevision);
    connect(m_speakers.get(), &SpeakerNaming::contentChanged, this, [this] {
        reloadRecordings();
        m_searchUpkeep->refresh(false);
    });
}
