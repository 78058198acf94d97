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
        <source>錄影</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>截圖</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>相簿</source>
        <translation>Gallery</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>關閉相簿</source>
        <translation>Close the gallery</translation>
    </message>
    <message>
        <source>關閉設定</source>
        <translation>Close the settings</translation>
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
        <source>No signal</source>
        <translation>No signal</translation>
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
