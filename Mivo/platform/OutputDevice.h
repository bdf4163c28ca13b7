#pragma once
#include <QString>
#include <optional>

// What the sound server says of the default output (the sink the loudspeakers or headphones play): the
// properties that tell headphones from loudspeakers.
struct OutputDevice {
    QString name;            // the sink's name
    QString description;     // "device.description", else the sink's description
    QString bus;             // "device.bus": "bluetooth", "usb", "pci", … (empty when not given)
    QString formFactor;      // "device.form_factor": "headphone", "headset", "speaker", "internal", … (may be empty)
    QString portName;        // the active port's name ("analog-output-headphones"), empty without ports
    QString portDescription; // the active port's description ("Headphones")
    bool operator==(const OutputDevice&) const = default;
};

// The default sink through PulseAudio (also PipeWire's pulse server); nothing when there is no server, no
// default sink, or the server does not answer.
// Thread rule: any thread (the process's PulseAudio loop is shared behind its own lock).
[[nodiscard]] std::optional<OutputDevice> defaultOutputDevice();
