import QtQuick
import Mivo.Ui

// The hair line between two rows of a group.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Env.colors.line
}
