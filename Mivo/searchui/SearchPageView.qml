pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// A hit's page (or picture) large over the preview pane, with the places where the query's words occur drawn
// as highlighter marks, the number of marks, "Open file" and a close button.
Rectangle {
    id: root
    required property SearchPreviewMedia media
    property string title
    property string glyph
    property int page: 0
    signal openFile()
    signal close()
    color: Env.colors.surface
    readonly property int markCount: media.pageSource.length > 0 ? media.pageMarks.length : 0

    Row {
        id: header
        x: 16
        width: parent.width - 32
        height: 52
        spacing: 10
        SymbolImage { name: root.glyph; color: Env.colors.muted; pointSize: 12; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, header.width - 300)
            elide: Text.ElideRight
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold
            color: Env.colors.ink
        }
        Text {
            textFormat: Text.PlainText
            visible: root.page > 0
            anchors.verticalCenter: parent.verticalCenter
            text: "page " + root.page
            font.family: Theme.fontFamily; font.pixelSize: 12
            color: Env.colors.muted
        }
        Rectangle {
            objectName: "pageMarkCount"
            visible: root.markCount > 0
            anchors.verticalCenter: parent.verticalCenter
            height: 20
            radius: 10
            width: count.implicitWidth + 14
            color: Env.colors.marker
            Text {
                id: count
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.markCount + " marked"
                font.family: Theme.fontFamily; font.pixelSize: 11; font.weight: Font.DemiBold
                color: Env.colors.ink
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        height: 52
        spacing: 10
        SecondaryButton { text: "Open file"; anchors.verticalCenter: parent.verticalCenter; onClicked: root.openFile() }
        Item {
            width: 26; height: 26
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            Rectangle { anchors.fill: parent; radius: 13; color: Env.colors.surface2 }
            SymbolImage { anchors.centerIn: parent; name: "xmark"; color: Env.colors.muted; pointSize: 11 }
            MouseArea { anchors.fill: parent; onClicked: root.close() }
            QuickTip { anchors.fill: parent; text: "Close (Esc)" }
        }
    }
    Rectangle { y: 52; width: parent.width; height: 1; color: Env.colors.line }
    Rectangle {
        id: area
        y: 53
        width: parent.width
        height: parent.height - 53
        color: Env.colors.card
        clip: true
        Spinner {
            anchors.centerIn: parent
            visible: root.media.pageSource.length === 0 && !root.media.pageFailed
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: root.media.pageSource.length === 0 && root.media.pageFailed
            text: "This file can't be shown here. Open it to see it."
            font: Theme.callout
            color: Env.colors.muted
        }
        Flickable {
            anchors.fill: parent
            visible: root.media.pageSource.length > 0
            contentHeight: sheet.height + 40
            interactive: !Env.unscrolled
            clip: true
            Item {
                id: sheet
                x: (parent.width - width) / 2
                y: 20
                width: picture.implicitWidth > 0 ? area.width - 40 : 0
                height: picture.implicitWidth > 0 ? width * picture.implicitHeight / picture.implicitWidth : 0
                BoxShadow {
                    anchors.fill: parent
                    anchors.margins: -extent
                    radius: 4
                    color: Qt.rgba(0, 0, 0, 0.1)
                    blur: 6
                    offsetY: 2
                }
                // The page and its marks in one picture, so the marks multiply with the page as a marker would.
                MarkedSheet {
                    id: picture
                    objectName: "pageImage"
                    anchors.fill: parent
                    image: root.media.pageImage /* a picture the toolkit hands over as it is */ // qmllint disable type
                    marks: root.media.pageMarks
                    markColor: Env.colors.marker
                    radius: 4
                }
            }
        }
    }
}
