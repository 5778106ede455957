# The add-on loaded by the host: entry unit, record and the two dialogs on the frames.
tavik_add_addon(tavikcsvimex
    csvprot.cpp
    Tavikcsvtype.h
    Tavikcsvexport.cpp Tavikcsvexport.h
    tavikascciimport.cpp tavikascciimport.h)
target_link_libraries(tavikcsvimex PRIVATE tavikcsvcore Tavikaddon tavikdialogframes tavikwidgets tavikdata Qt6::Widgets)
