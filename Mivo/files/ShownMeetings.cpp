/*
 * Asks the island first and the open page second when one meeting is wanted, but accepts a match
 * from either when testing a key.
 */
#include "files/ShownMeetings.h"

#include "library/Models.h"
#include "services/Navigation.h"

Meeting* ShownMeetings::presenting() const
{
    if (Meeting* island = islandMeeting ? islandMeeting() : nullptr)
        return island;
    return navigation ? navigation->currentMeeting() : nullptr;
}

bool ShownMeetings::shows(const QString& key) const
{
    if (const Meeting* open = navigation ? navigation->currentMeeting() : nullptr; open && open->key() == key)
        return true;
    const Meeting* island = islandMeeting ? islandMeeting() : nullptr;
    return island && island->key() == key;
}
