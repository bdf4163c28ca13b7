import QtQuick
import Mivo.Recordings

// The Recordings page's list, as its header, rows and footer read it through their ListView.view: Qt 6.4's views
// take no bound component for a header or a footer, so these read nothing of the page by id.
ListView {
    property RecordingsPage page: null
    property real paneWidth: width
}
