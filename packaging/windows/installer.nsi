; The Windows installer: a per-user install, so the program's folder, which is also its working
; folder (settings in zv\, results in output\, the voice library in assets\my\), stays writable
; without administrator rights. Built by packaging/windows/package.sh, which defines VERSION, STAGE
; (the folder holding what is installed) and OUTFILE.
; A 64-bit installer for a 64-bit program (and one that 64-bit-only Wine can run in tests).
Target amd64-unicode
!include "MUI2.nsh"

Name "Mireval ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Mireval"
InstallDirRegKey HKCU "Software\Mireval" "InstallDir"
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mireval"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Section "Mireval"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  ; ffmpeg.exe and ffprobe.exe go here; the program looks for them in ffmpeg\bin beside itself.
  CreateDirectory "$INSTDIR\ffmpeg\bin"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A shortcut's "start in" folder is the current output path: the program's own folder, which is
  ; its working folder.
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\Mireval"
  CreateShortCut "$SMPROGRAMS\Mireval\Mireval.lnk" "$INSTDIR\mireval.exe"
  CreateShortCut "$SMPROGRAMS\Mireval\Uninstall Mireval.lnk" "$INSTDIR\uninstall.exe"
  CreateShortCut "$DESKTOP\Mireval.lnk" "$INSTDIR\mireval.exe"

  WriteRegStr HKCU "Software\Mireval" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Mireval"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Mireval"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the user made or downloaded (zv\, output\, temp\, fonts\, assets\, ffmpeg\) stays; the
; folder itself goes only when nothing is left in it.
Section "Uninstall"
  Delete "$DESKTOP\Mireval.lnk"
  RMDir /r "$SMPROGRAMS\Mireval"
  Delete "$INSTDIR\mireval.exe"
  Delete "$INSTDIR\README-windows.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\ffmpeg\bin"
  RMDir "$INSTDIR\ffmpeg"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Mireval"
SectionEnd
