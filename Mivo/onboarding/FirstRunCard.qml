import QtQuick
import Mivo.Ui

// The frame of a first-run card: the content laid out `contentWidth` wide on a raised card of corner radius 22
// padded 14, so the card is 28 points wider than its content. Assistive tools stay inside it while it shows.
RaisedCard {
    id: root
    property real contentWidth: 392
    radius: 22
    padding: 14
    width: contentWidth + 28
    Accessible.role: Accessible.Dialog
}
