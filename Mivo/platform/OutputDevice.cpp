/*
 * Describes the default output by asking the sound server two questions in turn: the name of its
 * default sink, then the properties of the sink with that name. Each answer arrives in a callback
 * that fills a struct on the caller's stack and signals the loop, while the caller waits in
 * finish(). A failure at either step gives nothing.
 */
#include "platform/OutputDevice.h"

#include "base/MivoError.h"
#include "platform/PulseAudio.h"

#include <pulse/pulseaudio.h>

namespace {

struct DefaultSink {
    PulseLoop* loop = nullptr;
    QString name;
};

void onServer(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* sink = static_cast<DefaultSink*>(userdata);
    if (info && info->default_sink_name)
        sink->name = QString::fromUtf8(info->default_sink_name);
    // Signalled even when the server gave no name, so the waiting caller wakes; the name then
    // stays empty and the lookup ends there.
    sink->loop->signal();
}

struct SinkLookup {
    PulseLoop* loop = nullptr;
    std::optional<OutputDevice> device;
};

QString property(const pa_proplist* list, const char* key)
{
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// PulseAudio calls this with eol 0 for the sink, then once more with a positive eol at the end of
// the list, or with a negative one on failure. Only the first kind carries a sink.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* lookup = static_cast<SinkLookup*>(userdata);
    if (eol == 0 && info) {
        OutputDevice device;
        device.name = QString::fromUtf8(info->name ? info->name : "");
        device.description = property(info->proplist, PA_PROP_DEVICE_DESCRIPTION);
        if (device.description.isEmpty())
            device.description = QString::fromUtf8(info->description ? info->description : "");
        device.bus = property(info->proplist, PA_PROP_DEVICE_BUS);
        device.formFactor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
        if (info->active_port) {
            device.portName = QString::fromUtf8(info->active_port->name ? info->active_port->name : "");
            device.portDescription = QString::fromUtf8(info->active_port->description ? info->active_port->description : "");
        }
        lookup->device = device;
    }
    lookup->loop->signal();
}

} // namespace

std::optional<OutputDevice> defaultOutputDevice()
{
    try {
        auto loop = PulseLoop::acquire();
        // Held across both questions, since a PulseAudio context may only be used under its loop's
        // lock.
        PulseLock lock(*loop);
        DefaultSink sink;
        sink.loop = loop.get();
        if (!loop->finish(pa_context_get_server_info(loop->context(), onServer, &sink)) || sink.name.isEmpty())
            return std::nullopt;
        SinkLookup lookup;
        lookup.loop = loop.get();
        const QByteArray name = sink.name.toUtf8();
        if (!loop->finish(pa_context_get_sink_info_by_name(loop->context(), name.constData(), onSink, &lookup)))
            return std::nullopt;
        return lookup.device;
    } catch (const MivoError&) {
        return std::nullopt;
    }
}
