<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>GalleryWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Ver 1.0.0</source>
        <translation>Ver 1.0.0</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>        客製化按鈕(您可以自行設定按鈕)</source>
        <translation>        Custom keys (you can set the keys yourself)</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>打開選單</source>
        <translation>Open the menu</translation>
    </message>
    <message>
        <source>關閉選單</source>
        <translation>Close the menu</translation>
    </message>
    <message>
        <source>相簿</source>
        <translation>Gallery</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>1.  將Zevrin插入Switch 或 PS5 HDMI插孔</source>
        <translation>1.  Plug Zevrin into the HDMI port of the Switch or the PS5</translation>
    </message>
    <message>
        <source>2.  將Switch插入底座或將PS5關機</source>
        <translation>2.  Put the Switch into its dock, or switch the PS5 off</translation>
    </message>
    <message>
        <source>3.  使用USB Type C線與筆電進行連接</source>
        <translation>3.  Connect Zevrin to the notebook with a USB Type-C cable</translation>
    </message>
    <message>
        <source>FHD 30 fps</source>
        <translation>FHD 30 fps</translation>
    </message>
    <message>
        <source>Rec 00:00:00</source>
        <translation>Rec 00:00:00</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>version</source>
        <translation>version</translation>
    </message>
    <message>
        <source>C:</source>
        <translation>C:</translation>
    </message>
    <message>
        <source>磁碟空間不足或無法寫入，錄影已停止</source>
        <translation>The disk is full or cannot be written to; the recording has stopped.</translation>
    </message>
    <message>
        <source>chooseOutputDir</source>
        <translation>Choose the export folder</translation>
    </message>
    <message>
        <source>Zevrin 已在執行中</source>
        <translation>Zevrin is already running.</translation>
    </message>
    <message>
        <source>匯出位置 %1 是檔案而不是資料夾，錄影與截圖改存到 %2</source>
        <translation>The export location %1 is a file, not a folder: recordings and snapshots are saved to %2 instead.</translation>
    </message>
    <message>
        <source>找不到匯出資料夾 %1，錄影與截圖改存到 %2，資料夾回來後會再存到那裡</source>
        <translation>The export folder %1 cannot be found (a drive unplugged?): recordings and snapshots are saved to %2 until it is back.</translation>
    </message>
    <message>
        <source>截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存</source>
        <translation>The snapshot could not be saved in %1 (the folder is missing or cannot be written to); nothing was saved.</translation>
    </message>
    <message>
        <source>錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好</source>
        <translation>The recording could not be saved in %1 (the folder is missing or cannot be written to); it is kept and will be saved at the next start.</translation>
    </message>
    <message>
        <source>每次啟動時傳送兩則匿名使用報告？</source>
        <translation>Send two anonymous usage reports per start?</translation>
    </message>
    <message>
        <source>允許</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>不用了</source>
        <translation>No thanks</translation>
    </message>
    <message>
        <source>傳送匿名使用報告（每次啟動兩則）</source>
        <translation>Send anonymous usage reports (two per start)</translation>
    </message>
    <message>
        <source>已由 Zevrin.ini 的 analyticsEnabled=false 關閉</source>
        <translation>Switched off by analyticsEnabled=false in Zevrin.ini</translation>
    </message>
    <message>
        <source>正在顯示即時畫面</source>
        <translation>Showing the live picture</translation>
    </message>
    <message>
        <source>錄影已儲存</source>
        <translation>Recording saved</translation>
    </message>
    <message>
        <source>%1 在 %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message>
        <source>開啟資料夾</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>在檔案管理員中開啟匯出資料夾</source>
        <translation>Open the export folder in the file manager</translation>
    </message>
    <message>
        <source>正在掃描匯出資料夾…</source>
        <translation>Scanning the export folder…</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>系統效能不足導致錄影中止，請將關閉系統其他程式或更換較高等級電腦</source>
        <translation>The computer is too slow for this recording, so it was stopped. Close other programs or use a faster computer.</translation>
    </message>
    <message>
        <source>關閉設定</source>
        <translation>Close the settings</translation>
    </message>
    <message>
        <source>設定切換模式的按鍵</source>
        <translation>Set the key for the next capture mode</translation>
    </message>
    <message>
        <source>設定錄影的按鍵</source>
        <translation>Set the key for recording</translation>
    </message>
    <message>
        <source>設定截圖的按鍵</source>
        <translation>Set the key for snapshots</translation>
    </message>
    <message>
        <source>顯示畫面速率</source>
        <translation>Show the picture rate</translation>
    </message>
    <message>
        <source>開啟選單</source>
        <translation>Open the menu</translation>
    </message>
    <message>
        <source>收起選單</source>
        <translation>Close the menu</translation>
    </message>
    <message>
        <source>錄影時間</source>
        <translation>Recording time</translation>
    </message>
    <message>
        <source>畫面速率</source>
        <translation>Picture rate</translation>
    </message>
    <message>
        <source>擷取模式 1080p 60 fps</source>
        <translation>Capture mode 1080p 60 fps</translation>
    </message>
    <message>
        <source>擷取模式 1080p 30 fps</source>
        <translation>Capture mode 1080p 30 fps</translation>
    </message>
    <message>
        <source>擷取模式 720p 60 fps</source>
        <translation>Capture mode 720p 60 fps</translation>
    </message>
    <message>
        <source>開啟麥克風</source>
        <translation>Turn the microphone on</translation>
    </message>
    <message>
        <source>關閉麥克風</source>
        <translation>Turn the microphone off</translation>
    </message>
    <message>
        <source>開啟聲音</source>
        <translation>Turn the sound on</translation>
    </message>
    <message>
        <source>關閉聲音</source>
        <translation>Turn the sound off</translation>
    </message>
    <message>
        <source>錄影</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>截圖</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>開啟相簿</source>
        <translation>Open the gallery</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>關閉相簿</source>
        <translation>Close the gallery</translation>
    </message>
    <message>
        <source>關閉預覽</source>
        <translation>Close the preview</translation>
    </message>
    <message>
        <source>開啟這個檔案</source>
        <translation>Open this file</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>對比</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>麥克風音量</source>
        <translation>Microphone volume</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>下一個擷取模式</source>
        <translation>Next capture mode</translation>
    </message>
    <message>
        <source>無法開啟 %1（權限不足）：請將您的使用者加入 video 群組，然後重新登入</source>
        <translation>Cannot open %1 (permission denied): add your user to the video group, then log in again</translation>
    </message>
    <message>
        <source>No signal</source>
        <translation>No signal</translation>
    </message>
</context>
<context>
    <name>LiveView</name>
    <message>
        <source>OpenGL view</source>
        <translation>OpenGL view</translation>
    </message>
    <message>
        <source>software view</source>
        <translation>software view</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>The disk of %1 is full: the recording could not be saved there. It is kept and saved at the next start.</source>
        <translation>The disk of %1 is full: the recording could not be saved there. It is kept and saved at the next start.</translation>
    </message>
    <message>
        <source>The settings cannot be saved to %1: changes last until Zevrin is closed.</source>
        <translation>The settings cannot be saved to %1: changes last until Zevrin is closed.</translation>
    </message>
    <message>
        <source>Zevrin</source>
        <translation>Zevrin</translation>
    </message>
</context>
<context>
    <name>RecordingControl</name>
    <message>
        <source>Saving…</source>
        <translation>Saving…</translation>
    </message>
    <message>
        <source>Still saving the last recording…</source>
        <translation>Still saving the last recording…</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>The capture mode changed: the recording was stopped and saved</source>
        <translation>The capture mode changed: the recording was stopped and saved</translation>
    </message>
    <message>
        <source>Nothing can be recorded: no folder takes the recording&apos;s temporary files (%1)</source>
        <translation>Nothing can be recorded: no folder takes the recording&apos;s temporary files (%1)</translation>
    </message>
    <message>
        <source>Zevrin</source>
        <translation>Zevrin</translation>
    </message>
</context>
<context>
    <name>ReplayControls</name>
    <message>
        <source>Start recordings %1 s early</source>
        <translation>Start recordings %1 s early</translation>
    </message>
    <message>
        <source>A recording started while the replay runs begins with the replay's seconds</source>
        <translation>A recording started while the replay runs begins with the replay's seconds</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>Save replay</source>
        <translation>Save replay</translation>
    </message>
    <message>
        <source>Saves the replay's last seconds; with Shift held, the whole window again</source>
        <translation>Saves the replay's last seconds; with Shift held, the whole window again</translation>
    </message>
    <message>
        <source>Instant replay</source>
        <translation>Instant replay</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>The seconds the replay keeps</source>
        <translation>The seconds the replay keeps</translation>
    </message>
    <message>
        <source>Saved the last %1 s</source>
        <translation>Saved the last %1 s</translation>
    </message>
    <message>
        <source>Nothing new since the last save (hold Shift to save the whole replay again)</source>
        <translation>Nothing new since the last save (hold Shift to save the whole replay again)</translation>
    </message>
    <message>
        <source>Nothing to save yet: the replay holds no picture</source>
        <translation>Nothing to save yet: the replay holds no picture</translation>
    </message>
    <message>
        <source>The computer cannot keep up with the instant replay: it is switched off</source>
        <translation>The computer cannot keep up with the instant replay: it is switched off</translation>
    </message>
    <message>
        <source>The replay could not be saved in %1 (the folder is missing or cannot be written to); nothing was saved</source>
        <translation>The replay could not be saved in %1 (the folder is missing or cannot be written to); nothing was saved</translation>
    </message>
    <message>
        <source>The replay could not be written (the disk is full or cannot be written to); nothing was saved</source>
        <translation>The replay could not be written (the disk is full or cannot be written to); nothing was saved</translation>
    </message>
</context>
<context>
    <name>RecordingSession</name>
    <message>
        <source>The dongle stopped sending pictures; the recording was saved up to %1</source>
        <translation>The dongle stopped sending pictures; the recording was saved up to %1</translation>
    </message>
    <message>
        <source>The dongle was unplugged; the recording was saved up to %1</source>
        <translation>The dongle was unplugged; the recording was saved up to %1</translation>
    </message>
</context>
</TS>
