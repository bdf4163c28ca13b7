import QtQuick
import Mivo.Ui
import Mivo.Owner

// The analytics page's content under its header: the message card while there is no reply yet, else the sections
// for the period in force, 40 points apart, ending with the links to share.
Column {
    id: root
    required property AnalyticsPage page
    spacing: 40

    SoftCard {
        objectName: "analyticsMessage"
        visible: !root.page.hasData
        width: root.width
        radius: 14
        padding: 20
        TextEdit {
            width: parent.width
            text: root.page.cardText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: Theme.callout
            color: Env.colors.muted
            selectionColor: Env.colors.accentTint
            selectedTextColor: Env.colors.ink
        }
    }
    CrashesSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.crashes
        page: root.page
    }
    DownloadsSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.downloads
    }
    OriginsSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.origins
        page: root.page
    }
    VisitorsSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.visitors
    }
    SearchSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.search
    }
    SalesSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.sales
    }
    SignupsSection {
        visible: root.page.hasData
        width: root.width
        section: root.page.signups
    }
    ShareLinksSection {
        visible: root.page.hasData
        width: root.width
        page: root.page
    }
}
