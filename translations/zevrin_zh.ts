<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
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
        <translation>        客製化按鈕(您可以自行設定按鈕)</translation>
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
        <source>1.  將Zevrin插入Switch 或 PS5 HDMI插孔</source>
        <translation>1.  將Zevrin插入Switch 或 PS5 HDMI插孔</translation>
    </message>
    <message>
        <source>2.  將Switch插入底座或將PS5關機</source>
        <translation>2.  將Switch插入底座或將PS5關機</translation>
    </message>
    <message>
        <source>3.  使用USB Type C線與筆電進行連接</source>
        <translation>3.  使用USB Type C線與筆電進行連接</translation>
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
        <translation>磁碟空間不足或無法寫入，錄影已停止</translation>
    </message>
    <message>
        <source>chooseOutputDir</source>
        <translation>選擇匯出資料夾</translation>
    </message>
    <message>
        <source>Zevrin 已在執行中</source>
        <translation>Zevrin 已在執行中</translation>
    </message>
    <message>
        <source>匯出位置 %1 是檔案而不是資料夾，錄影與截圖改存到 %2</source>
        <translation>匯出位置 %1 是檔案而不是資料夾，錄影與截圖改存到 %2</translation>
    </message>
    <message>
        <source>找不到匯出資料夾 %1，錄影與截圖改存到 %2，資料夾回來後會再存到那裡</source>
        <translation>找不到匯出資料夾 %1，錄影與截圖改存到 %2，資料夾回來後會再存到那裡</translation>
    </message>
    <message>
        <source>截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存</source>
        <translation>截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存</translation>
    </message>
    <message>
        <source>錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好</source>
        <translation>錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好</translation>
    </message>
</context>
<context>
    <name>ReplayControls</name>
    <message>
        <source>Start recordings %1 s early</source>
        <translation>錄影提前 %1 秒開始</translation>
    </message>
    <message>
        <source>A recording started while the replay runs begins with the replay's seconds</source>
        <translation>重播執行時開始的錄影，會從重播保留的秒數開始</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>重播</translation>
    </message>
    <message>
        <source>Save replay</source>
        <translation>儲存重播</translation>
    </message>
    <message>
        <source>Saves the replay's last seconds; with Shift held, the whole window again</source>
        <translation>儲存重播的最後幾秒；按住 Shift 則再次儲存整段</translation>
    </message>
    <message>
        <source>Instant replay</source>
        <translation>即時重播</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>The seconds the replay keeps</source>
        <translation>重播保留的秒數</translation>
    </message>
    <message>
        <source>Saved the last %1 s</source>
        <translation>已儲存最後 %1 秒</translation>
    </message>
    <message>
        <source>Nothing new since the last save (hold Shift to save the whole replay again)</source>
        <translation>上次儲存後沒有新的畫面（按住 Shift 可再次儲存整段重播）</translation>
    </message>
    <message>
        <source>Nothing to save yet: the replay holds no picture</source>
        <translation>尚無可儲存的內容：重播裡還沒有畫面</translation>
    </message>
    <message>
        <source>The computer cannot keep up with the instant replay: it is switched off</source>
        <translation>電腦效能不足，無法進行即時重播，即時重播已關閉</translation>
    </message>
    <message>
        <source>The replay could not be saved in %1 (the folder is missing or cannot be written to); nothing was saved</source>
        <translation>重播無法存到 %1（資料夾不存在或無法寫入），沒有保存</translation>
    </message>
    <message>
        <source>The replay could not be written (the disk is full or cannot be written to); nothing was saved</source>
        <translation>重播無法寫入（磁碟空間不足或無法寫入），沒有保存</translation>
    </message>
</context>
</TS>
