// Pins: files and links shown in every meeting, stored once in the Pinned folder and mirrored in each meeting
// as resource rows that carry the pin's id.
#include "library/MeetingStore.h"
#include "library/SqlRow.h"

#include "base/LogCategories.h"
#include "base/PrivateFiles.h"
#include "base/XdgFolders.h"

#include <QFile>
#include <QFileInfo>
#include <set>

// A link pin keeps the encoded address as its location with a size of 0, and no file is copied.
// Anything else is copied into the Pinned folder first, and the pin's location is the stored file
// name. No meeting rows are written here; applyPins does that. A failed copy gives no pin.
std::optional<PinnedResource> MeetingStore::makePin(const QUrl& address, const std::optional<QString>& name)
{
    const Resource::Kind kind = Resource::inferKind(address);
    if (kind == Resource::Kind::link) {
        QString pinName = name.value_or(address.host());
        // An address without a host would leave the pin nameless. A name passed in is kept, even
        // an empty one.
        if (!name && pinName.isEmpty())
            pinName = address.toString(QUrl::FullyEncoded);
        return PinnedResource{uuidText(QUuid::createUuid()), Resource::rawText(kind), pinName, address.toString(QUrl::FullyEncoded), 0};
    }
    if (m_preview)
        XdgFolders::ensure(m_pinnedDirectory);
    else
        PrivateFiles::makeFolder(m_pinnedDirectory);
    const auto copy = copyIn(address, m_pinnedDirectory, QStringLiteral("Mivo: could not pin "));
    if (!copy)
        return std::nullopt;
    // The pin's id is another new UUID, not the one in the file name.
    return PinnedResource{uuidText(QUuid::createUuid()), Resource::rawText(kind), name.value_or(copy->chosenName),
                          copy->storedName, copy->byteCount};
}

// Matches rows to pins by id alone: with pins A and B and rows for B and C, C is erased, B is left
// as it is and A is inserted. A pin whose name or location changed under the same id therefore
// doesn't update its existing row.
void MeetingStore::applyPins(const std::vector<PinnedResource>& pins, Meeting* meeting)
{
    if (!meeting || meeting->isDeleted())
        return;
    std::set<QString> wanted;
    for (const PinnedResource& pin : pins)
        wanted.insert(pin.id);
    bool changed = false;
    const std::vector<Resource*> current = meeting->resources();
    for (Resource* resource : current) {
        if (resource->pinID() && !wanted.count(*resource->pinID())) {
            erase(resource); // the Pinned file stays: it belongs to the pin
            changed = true;
        }
    }
    std::set<QString> carried;
    for (const Resource* resource : meeting->resources())
        if (resource->pinID())
            carried.insert(*resource->pinID());
    for (const PinnedResource& pin : pins) {
        if (carried.count(pin.id))
            continue;
        const Resource::Kind kind = Resource::parseKind(pin.kind).value_or(Resource::Kind::document);
        auto copy = std::make_unique<Resource>(kind, pin.name, pin.location, pin.byteCount);
        copy->m_pinID = pin.id;
        copy->m_order = -1;
        // A failed insert leaves the id out of carried, so a later call tries again.
        if (Resource* stored = insert(std::move(copy))) {
            stored->setMeeting(meeting);
            // Keeps a pin listed twice from getting two rows.
            carried.insert(pin.id);
            changed = true;
        }
    }
    if (changed)
        save();
}

// Erases the pin's rows in every meeting, then deletes its file directly, without the Trash.
void MeetingStore::removePin(const PinnedResource& pin)
{
    for (Resource* resource : resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource WHERE pinID=?",
                                          {pin.id}))
        erase(resource);
    // The file may already have been set aside; a failure is not worth a line.
    if (pin.kind != QLatin1String("link")) {
        // The location is joined to the folder path, so anything but a plain file name could reach
        // outside the Pinned folder.
        if (isSafeFileName(pin.location))
            QFile::remove(m_pinnedDirectory + QLatin1Char('/') + pin.location);
        else
            qCInfo(lcStore).noquote() << QStringLiteral("refusing to delete the pinned file ") + pin.location + QStringLiteral(" — not a file name of the pinned folder");
    }
    save();
}

// Gives one key per row that has a meeting, in no set order and without removing duplicates.
QStringList MeetingStore::meetingKeys(const QString& carryingPin)
{
    QStringList keys;
    for (const Resource* resource : resourcesOf("SELECT " RESOURCE_COLUMNS " FROM resource WHERE pinID=?",
                                                {carryingPin}))
        if (const Meeting* meeting = resource->meeting())
            keys.append(meeting->key());
    return keys;
}
