# `tavik csv-export`, `tavik csv-import` and the demo step.
tavik_add_cli_module(tavikcsvcli cli/CsvCommands.cpp)
target_link_libraries(tavikcsvcli PUBLIC tavikcsvcore Tavikaddon)
