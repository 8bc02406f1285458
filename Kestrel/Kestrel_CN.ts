<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>CIPConfigWnd</name>
    <message>
        <source>Auto Config</source>
        <translation>自动配置</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Device User ID</source>
        <translation>设备用户ID</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>默认网关</translation>
    </message>
    <message>
        <source>IP Address </source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>LLA</source>
        <translation>LLA</translation>
    </message>
    <message>
        <source>Manual Config</source>
        <translation>手动配置</translation>
    </message>
    <message>
        <source>Reconnect Device</source>
        <translation>重连设备</translation>
    </message>
    <message>
        <source>Refresh Devices</source>
        <translation>刷新设备</translation>
    </message>
    <message>
        <source>Reset Device</source>
        <translation>复位设备</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Static IP</source>
        <translation>静态IP</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
</context>
<context>
    <name>CKestrel</name>
    <message>
        <source>&amp;About</source>
        <translation>关于(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Kestrel</source>
        <translation>IP配置工具</translation>
    </message>
</context>
<context>
    <name>CResetHandlerThread</name>
    <message>
        <source>Reset/Reconnect the longest 38S</source>
        <translation>复位/重连最长时间38S</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>About </source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>访问权限</translation>
    </message>
    <message>
        <source>Build devicelist error!</source>
        <translation>创建设备列表失败！</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Device User ID</source>
        <translation>设备用户ID</translation>
    </message>
    <message>
        <source>Display Name</source>
        <translation>显示名称</translation>
    </message>
    <message>
        <source>Failed to creat UI control.</source>
        <translation>创建界面控件失败。</translation>
    </message>
    <message>
        <source>Failed to creat UI window.</source>
        <translation>创建界面窗口失败。</translation>
    </message>
    <message>
        <source>Failed to create IP configuration window</source>
        <translation>创建IP配置窗口失败</translation>
    </message>
    <message>
        <source>Failed to create Ipv4Edit!</source>
        <translation>创建IPv4地址编辑框失败！</translation>
    </message>
    <message>
        <source>Failed to create device list window</source>
        <translation>创建设备列表窗口失败</translation>
    </message>
    <message>
        <source>GateWay</source>
        <translation>默认网关</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>默认网关</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>IP Configuration</source>
        <translation>IP配置</translation>
    </message>
    <message>
        <source>LLA</source>
        <translation>LLA</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>No</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>No Access</source>
        <translation>不可访问</translation>
    </message>
    <message>
        <source>Not enough memory!</source>
        <translation>内存不足！</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Read Only</source>
        <translation>只读</translation>
    </message>
    <message>
        <source>Read/Write</source>
        <translation>读写</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Static IP</source>
        <translation>静态IP</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>The IP Configuration is conflict with other devices including pc.Are you sure you want to continue?</source>
        <translation>IP配置与其他设备（包括电脑）冲突，确定要继续吗？</translation>
    </message>
    <message>
        <source>The IP Configuration may be incompatible with your Interface settings.Are you sure you want to continue?</source>
        <translation>IP配置可能与网卡设置不兼容，确定要继续吗？</translation>
    </message>
    <message>
        <source>The string of User Define Name should be all ASCII.</source>
        <translation>用户自定义名称应全部为ASCII字符。</translation>
    </message>
    <message>
        <source>UnKnown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Unexpected error!</source>
        <translation>意外错误！</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Vender</source>
        <translation>厂商</translation>
    </message>
    <message>
        <source>Version: %1 &lt;br&gt;&lt;br&gt;Copyright (C) %2 Kestrel contributors</source>
        <translation>Version: %1 &lt;br&gt;&lt;br&gt;版权所有 (C) %2 Kestrel 贡献者</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>确定</translation>
    </message>
</context>
</TS>
