list(APPEND TAVRI_SOURCES
    update/version_compare.h update/version_compare.cpp
    update/update_check.h update/update_check.cpp)
list(APPEND TAVRI_QML
    update/UpdateDialog.qml
    update/UpdateProgressDialog.qml)
