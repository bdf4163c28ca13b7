#include "platform/AudioClients.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/PulseAudio.h"

#include <pulse/pulseaudio.h>

namespace {

struct Listing {
    PulseLoop* loop = nullptr;
    std::vector<AudioClientStream> streams;
};

AudioClientStream fromProperties(pa_proplist* props, bool corked, bool input)
{
    AudioClientStream s;
    auto text = [props](const char* key) { return QString::fromUtf8(pa_proplist_gets(props, key)); };
    bool ok = false;
    s.pid = text(PA_PROP_APPLICATION_PROCESS_ID).toLongLong(&ok);
    if (!ok)
        s.pid = 0;
    s.binary = text(PA_PROP_APPLICATION_PROCESS_BINARY);
    s.applicationId = text(PA_PROP_APPLICATION_ID);
    s.applicationName = text(PA_PROP_APPLICATION_NAME);
    (input ? s.input : s.output) = !corked;
    return s;
}

void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    if (eol == 0 && info)
        listing->streams.push_back(fromProperties(info->proplist, info->corked != 0, true));
    if (eol != 0)
        listing->loop->signal();
}

void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    if (eol == 0 && info)
        listing->streams.push_back(fromProperties(info->proplist, info->corked != 0, false));
    if (eol != 0)
        listing->loop->signal();
}

} // namespace

std::optional<std::vector<AudioClientStream>> PulseAudioClientList::read()
{
    try {
        // The shared connection while it is up (held here, so it outlives the read); else a new one.
        m_loop = PulseLoop::acquire();
    } catch (const MivoError&) {
        m_loop.reset();
        return std::nullopt; // the detector treats an unreadable server as "nothing changed"
    }
    PulseLoop& loop = *m_loop;
    Listing listing;
    listing.loop = &loop;
    PulseLock lock(loop);
    if (!loop.finish(pa_context_get_source_output_info_list(loop.context(), onSourceOutput, &listing)))
        return std::nullopt;
    if (!loop.finish(pa_context_get_sink_input_info_list(loop.context(), onSinkInput, &listing)))
        return std::nullopt;
    return std::move(listing.streams);
}
