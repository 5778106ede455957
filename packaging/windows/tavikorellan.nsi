; The German setup program of Tavikorellan for 64-bit Windows, made by scripts/windows-package.sh
; with makensis from the installed Windows tree. Defines from the command line:
;   VERSION      the program version, three numbers (1.0.0)
;   STAGE        the installed tree (cmake --install build-win --prefix STAGE)
;   FILELISTS    the folder with install-files.nsh and uninstall-files.nsh (the tree's files)
;   OUTFILE      the setup program to write
;
; Command line of the setup program:
;   /S             silent
;   /D=FOLDER      the installation folder (last argument, as NSIS wants it)
;   /ALLUSERS      for all users of the computer (the setup must run with administrator rights)
;   /CURRENTUSER   for the current user only, the default (no administrator rights needed)
;                  unless an installation for all users exists and the setup may update it
;   /UPDATE        the updater's mode: silent, into the existing installation, closing the
;                  programs of that installation first
; The uninstaller removes the files the setup installed and its start-menu entries; the teacher's
; classes and documents (Documents\Tavikorellan, %LOCALAPPDATA% and %APPDATA% \ZADozu\Tavikorellan,
; any other folder) and the settings in the registry stay.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION | STAGE | FILELISTS | OUTFILE
  !error "VERSION, STAGE, FILELISTS und OUTFILE müssen definiert sein"
!endif

!define APPNAME "Tavikorellan"
!define PUBLISHER "ZADozu"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavikorellan"
; Where the updater reads the installed version (its configuration's "Registry" and "Version").
!define SETTINGS_KEY "Software\ZADozu\Tavikorellan"
!define UNINSTALLER "Deinstallieren.exe"
!define ERROR_ELEVATION_REQUIRED 740

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

Name "${APPNAME}"
OutFile "${OUTFILE}"
BrandingText "${APPNAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "Setup von ${APPNAME} ${VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${PUBLISHER}"

Var AllUsers      ; 1: for all users (HKLM, Program Files), 0: for the current user
Var IsAdmin       ; 1 when the setup runs with administrator rights
Var UpdateMode    ; 1 with /UPDATE
Var FolderGiven   ; 1 when /D named the folder
Var ParentPid     ; the process that started the setup (the updater in /UPDATE)
Var FoundDir      ; the folder of an existing installation, and its mode
Var FoundAllUsers
Var ModeRadioAll
Var ModeRadioMe

!define MUI_ICON "${STAGE}/tavikorellan.ico"
!define MUI_UNICON "${STAGE}/tavikorellan.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent installiert ${APPNAME} ${VERSION}, die Klassenliste für die Grundschule, mit ihren Hilfeseiten, Zeugnisvorlagen und Definitionsdateien.$\r$\n$\r$\nFür Sie allein braucht die Installation keine Administratorrechte.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
Page custom InstallModePage InstallModeLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\tavikhost.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Klassenliste starten"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

; The folder and registry root of one installation mode.
!macro SELECT_MODE UN
; The folder: the one /D named, else that of an existing installation of this mode, else the
; mode's default.
Function ${UN}SelectMode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ${If} $FolderGiven == 1
    Return
  ${EndIf}
  ${If} $FoundDir != ""
  ${AndIf} $FoundAllUsers == $AllUsers
    StrCpy $INSTDIR $FoundDir
  ${ElseIf} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\${APPNAME}"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APPNAME}"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro SELECT_MODE ""
!insertmacro SELECT_MODE "un."

!macro CHECK_ADMIN
  StrCpy $IsAdmin 0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${EndIf}
!macroend

; The running programs of the installation in $INSTDIR: each process whose program lies in
; $INSTDIR\bin (other installations' processes stay). With $R9 = 1 each gets the close message (its
; windows close as by the user) and is ended if it still runs after 15 seconds; with $R9 = 0 they
; are only counted. $R8 counts the processes found.
!macro CLOSE_PROGRAMS UN
Function ${UN}CloseProgramsOf
  Exch $R0                            ; the program's file name
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes, szExeFile at offset 44.
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .R1'
  ${If} $R1 P<> -1
    System::Alloc 568
    Pop $R2
    System::Call '*$R2(i 568)'
    System::Call 'kernel32::Process32FirstW(p R1, p R2) i .R3'
    ${DoWhile} $R3 <> 0
      System::Call '*$R2(i, i, i .R4)'
      IntOp $R5 $R2 + 44
      System::Call '*$R5(&w260 .R5)'
      ${If} $R5 == $R0
        ; SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'kernel32::OpenProcess(i 0x00101001, i 0, i R4) p .R6'
        ${If} $R6 P<> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p R6, i 0, w .R5, *i ${NSIS_MAX_STRLEN}) i .r0'
          ${If} $R4 == $ParentPid
            ; The updater that started this setup may be waiting for its end: it stays, and
            ; its files in use move aside (MoveAsideIn).
          ${ElseIf} $0 <> 0
          ${AndIf} $R5 == "$INSTDIR\bin\$R0"
            IntOp $R8 $R8 + 1
            ${If} $R9 == 1
              DetailPrint "${APPNAME} wird beendet: $R0 (Prozess $R4)"
              nsExec::Exec '"$SYSDIR\taskkill.exe" /PID $R4'
              Pop $0
              System::Call 'kernel32::WaitForSingleObject(p R6, i 15000) i .r0'
              ${If} $0 <> 0
                DetailPrint "$R0 (Prozess $R4) reagiert nicht und wird abgebrochen."
                System::Call 'kernel32::TerminateProcess(p R6, i 1)'
                System::Call 'kernel32::WaitForSingleObject(p R6, i 5000)'
              ${EndIf}
            ${EndIf}
          ${EndIf}
          System::Call 'kernel32::CloseHandle(p R6)'
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p R1, p R2) i .R3'
    ${Loop}
    System::Free $R2
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Function ${UN}ForEachProgram
  StrCpy $R8 0
  Push "tavikhost.exe"
  Call ${UN}CloseProgramsOf
  Push "tavik.exe"
  Call ${UN}CloseProgramsOf
  Push "dizevezod.exe"
  Call ${UN}CloseProgramsOf
FunctionEnd

; Closes the programs of the installation; with pages the user is asked first, and Cancel ends
; before anything was changed. The updater's mode and /S close them at once.
Function ${UN}ClosePrograms
  StrCpy $R9 0
  Call ${UN}ForEachProgram
  ${If} $R8 > 0
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${APPNAME} läuft noch: Die Klassenliste und das Update-Programm werden jetzt geschlossen. Ihre Klassen bleiben erhalten." /SD IDOK IDOK close
    DetailPrint "Abgebrochen: ${APPNAME} läuft noch."
    Abort
    close:
    StrCpy $R9 1
    Call ${UN}ForEachProgram
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_PROGRAMS ""
!insertmacro CLOSE_PROGRAMS "un."

; The process id of the setup's parent: th32ParentProcessID of its own PROCESSENTRY32W, at
; offset 32 (dwSize, cntUsage, th32ProcessID, padding, th32DefaultHeapID, th32ModuleID,
; cntThreads).
Function FindParentProcess
  StrCpy $ParentPid 0
  System::Call 'kernel32::GetCurrentProcessId() i .R0'
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .R1'
  ${If} $R1 P<> -1
    System::Alloc 568
    Pop $R2
    System::Call '*$R2(i 568)'
    System::Call 'kernel32::Process32FirstW(p R1, p R2) i .R3'
    ${DoWhile} $R3 <> 0
      System::Call '*$R2(i, i, i .R4, i, l, i, i, i .R5)'
      ${If} $R4 == $R0
        StrCpy $ParentPid $R5
        ${Break}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p R1, p R2) i .R3'
    ${Loop}
    System::Free $R2
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
FunctionEnd

; A program file still in use (by the updater that started the setup, or a process that could not
; be ended) cannot be replaced or deleted, but
; Windows lets it be renamed: it moves aside as NAME.N.alt, and the new file takes its name. The next
; setup or the uninstaller removes what is left of it.
Function MoveAsideIn
  Exch $R0                            ; the folder
  Push $R1
  Push $R2
  Delete "$R0\*.alt"
  FindFirst $R1 $R2 "$R0\*.*"
  ${DoWhile} $R2 != ""
    ${If} ${FileExists} "$R0\$R2"
    ${AndIfNot} ${FileExists} "$R0\$R2\*.*"
      ${GetFileExt} "$R2" $0
      ${If} $0 == "exe"
      ${OrIf} $0 == "dll"
        ClearErrors
        Delete "$R0\$R2"
        ${If} ${Errors}
          ; (a name of its own: an older *.alt may still be in use as well)
          System::Call 'kernel32::GetTickCount() i .r1'
          DetailPrint "In Benutzung, wird beiseitegelegt: $R0\$R2"
          Rename "$R0\$R2" "$R0\$R2.$1.alt"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FindNext $R1 $R2
  ${Loop}
  FindClose $R1
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; An existing installation, which a new setup brings up to date in its folder: the current
; user's, else the one for all users.
Function FindInstallation
  StrCpy $FoundAllUsers 0
  ReadRegStr $FoundDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $FoundDir == ""
    ReadRegStr $FoundDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $FoundDir != ""
      StrCpy $FoundAllUsers 1
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  SetRegView 64
  Call FindParentProcess
  !insertmacro CHECK_ADMIN
  StrCpy $AllUsers 0
  StrCpy $UpdateMode 0
  ; /D= fills $INSTDIR before .onInit; there is no InstallDir, so it is empty otherwise.
  StrCpy $FolderGiven 0
  ${If} $INSTDIR != ""
    StrCpy $FolderGiven 1
  ${EndIf}
  Call FindInstallation
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/UPDATE" $R1
  ${IfNot} ${Errors}
    StrCpy $UpdateMode 1
    SetSilent silent
  ${EndIf}
  ; Without an option the mode of an existing installation holds; a user without administrator
  ; rights installs for themselves beside one for all users, except in the updater's mode, which
  ; must bring that one up to date.
  StrCpy $AllUsers $FoundAllUsers
  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
  ${AndIf} $UpdateMode != 1
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    MessageBox MB_ICONSTOP "Die Installation für alle Benutzer braucht Administratorrechte. Starten Sie das Setup mit „Als Administrator ausführen“, oder installieren Sie ${APPNAME} nur für sich." /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
  Call SelectMode
FunctionEnd

Function InstallModePage
  !insertmacro MUI_HEADER_TEXT "Benutzer auswählen" "Für wen soll ${APPNAME} installiert werden?"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "${APPNAME} kann nur für Sie oder für alle Benutzer dieses Computers installiert werden."
  Pop $0
  ${NSD_CreateRadioButton} 10u 32u 100% 12u "Nur für mich (ohne Administratorrechte, empfohlen)"
  Pop $ModeRadioMe
  ${NSD_CreateRadioButton} 10u 50u 100% 12u "Für alle Benutzer dieses Computers"
  Pop $ModeRadioAll
  ${If} $IsAdmin != 1
    EnableWindow $ModeRadioAll 0
    ${NSD_CreateLabel} 22u 66u 90% 30u "Dafür braucht das Setup Administratorrechte: Starten Sie es mit „Als Administrator ausführen“."
    Pop $0
  ${EndIf}
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeRadioAll
  ${Else}
    ${NSD_Check} $ModeRadioMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function InstallModeLeave
  ${NSD_GetState} $ModeRadioAll $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call SelectMode
FunctionEnd

Section "Tavikorellan" SecMain
  SectionIn RO
  Call ClosePrograms
  ${ForEach} $9 0 5 + 1
    ${Select} $9
      ${Case} 0
        StrCpy $8 "bin"
      ${Case} 1
        StrCpy $8 "lib\tavik\addons"
      ${Case} 2
        StrCpy $8 "plugins\platforms"
      ${Case} 3
        StrCpy $8 "plugins\styles"
      ${Case} 4
        StrCpy $8 "plugins\sqldrivers"
      ${Case} 5
        StrCpy $8 "plugins\imageformats"
    ${EndSelect}
    Push "$INSTDIR\$8"
    Call MoveAsideIn
  ${Next}
  !include "${FILELISTS}/install-files.nsh"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; Start menu: the class list, the updater, the help, the templates and the definition files.
  SetOutPath "$INSTDIR\bin"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME} – Klassenliste.lnk" "$INSTDIR\bin\tavikhost.exe" "" "$INSTDIR\tavikorellan.ico" 0
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME} aktualisieren.lnk" "$INSTDIR\bin\dizevezod.exe" "" "$INSTDIR\tavikorellan.ico" 0
  CreateShortcut "$SMPROGRAMS\${APPNAME}\Hilfe zu ${APPNAME}.lnk" "$INSTDIR\share\tavik\help\inhalt.html"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\Zeugnisvorlagen.lnk" "$INSTDIR\share\tavik\templates"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\Definitionsdateien.lnk" "$INSTDIR\share\tavik\definitions"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME} deinstallieren.lnk" "$INSTDIR\${UNINSTALLER}"

  ; The entry under "Apps und Features" (SHCTX: HKLM for all users, HKCU otherwise).
  ${If} $AllUsers == 1
    StrCpy $0 "/ALLUSERS"
  ${Else}
    StrCpy $0 "/CURRENTUSER"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavikorellan.ico"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" $0 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  ; The installed version, which the updater compares with its server's.
  WriteRegStr HKCU "${SETTINGS_KEY}" "Version" "${VERSION}.0"
SectionEnd

Function un.onInit
  SetRegView 64
  !insertmacro CHECK_ADMIN
  StrCpy $FolderGiven 1
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ; Without an option: for all users when the computer-wide entry names this folder.
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${If} ${Errors}
  ${AndIf} $AllUsers != 1
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    MessageBox MB_ICONSTOP "${APPNAME} ist für alle Benutzer installiert: Zum Deinstallieren braucht das Programm Administratorrechte." /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
  Call un.SelectMode
FunctionEnd

Section "Uninstall"
  Call un.ClosePrograms
  ; Only the files the setup installed: whatever else lies in these folders stays, and so do
  ; the teacher's classes, reports and settings elsewhere.
  Delete "$INSTDIR\bin\*.alt"
  Delete "$INSTDIR\lib\tavik\addons\*.alt"
  Delete "$INSTDIR\plugins\platforms\*.alt"
  Delete "$INSTDIR\plugins\styles\*.alt"
  Delete "$INSTDIR\plugins\sqldrivers\*.alt"
  Delete "$INSTDIR\plugins\imageformats\*.alt"
  !include "${FILELISTS}/uninstall-files.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME} – Klassenliste.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME} aktualisieren.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Hilfe zu ${APPNAME}.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Zeugnisvorlagen.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Definitionsdateien.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME} deinstallieren.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The program is gone: the updater finds no version to update. The other settings stay for a
  ; later installation.
  DeleteRegValue HKCU "${SETTINGS_KEY}" "Version"
SectionEnd
