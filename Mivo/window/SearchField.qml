import QtQuick
import Mivo.Ui
import Mivo.Window

// Home's search field. The search page itself comes with the search interface; typing here opens it.
TolvaTextField {
    id: root
    required property WindowModel model
    placeholder: "Search meetings, people and notes"
    icon: "magnifyingglass"
    onTextChanged: if (text.length > 0 && root.model.appModel) root.model.appModel.searchOpen = true
}
