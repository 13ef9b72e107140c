#!/usr/bin/env python3
"""Builds the built-in schema and defaults texts of the k63a model line.

One master table of enumerations, variables and list tables is shared by every
operating mode; each mode only overrides a few defaults. The output is one C++
source holding the 22 texts and register_schema_resources().

usage: gen_schemas.py <output.cpp>
"""
import sys

FOLDER = "res/schemas/k63a/"

# Values the radios leave to us.
ADMIN_USER = "admin"
SNMP_CONTACT = "Site administrator"
NTP_SERVER = "pool.ntp.org"
PLACEHOLDERS = {"@ADMIN_USER": ADMIN_USER, "@SNMP_CONTACT": SNMP_CONTACT, "@NTP_SERVER": NTP_SERVER}

ENUMS = [
    ("AccessMode", "allow allow_all deny deny_all"),
    ("DHCPMode", "client false server"),
    ("ETHDUPLEX", "full half"),
    ("ETHSPEED", "auto 10 100"),
    ("Dot11AuthType", "opensystem sharedkey"),
    ("SNMP_PROTOCOL", "tcp udp"),
    ("SPBaud", "2400 4800 9600 19200 38400 57600 115200"),
    ("SPDatabits", "7 8"),
    ("SPFlowcontrol", "hw sw none"),
    ("SPMode", "redir tserv gps"),
    ("SPParity", "even odd none"),
    ("SPStopbits", "1 2"),
    ("SystemMode", "ADHOC_ONLY ADHOC_MASQ PACKETMON AP_BRIDGE AP_VDLINK AP_MASQ AP_MASQ_GW AP_MASQ_RP "
                   "AP_P2MP AP_ROUTE ETH_ETHMASQ ETHONLY NONE STA_BRIDGE STA_WIREPONT STA_MASQ STA_P2MP "
                   "STA_ROUTE STA_WLANONLY"),
    ("Truth", "false true"),
    ("VtunProto", "tcp udp"),
    ("WlanMode", "adhoc packetmon ap none sta"),
    ("dot11iCipher", "ccmp tkip wep_104 wep_40"),
    ("fh900_bcnint", "1 2 4 8 16"),
    ("fh900_datarate", "48000 96000 192000 384000"),
    ("EncapMcast", "off mcast bcast"),
    ("STPMode", "stp rstp mstp"),
    ("STPDaemon", "bridge rstpd mstpd"),
    ("RSTDate_Minute", " ".join(str(i) for i in range(60))),
    ("RSTDate_Hour", " ".join(str(i) for i in range(24)) + " EVERY"),
    ("RSTDate_DOM", " ".join(str(i) for i in range(1, 32)) + " EVERY"),
    ("RSTDate_Month", " ".join(str(i) for i in range(1, 13)) + " EVERY"),
    ("RSTDate_DOW", " ".join(str(i) for i in range(8)) + " EVERY"),
]

# Variables: "type|min|max|default|keys", keys continued on indented lines.
# Tables: "table:" followed by indented "column|type|min|max|default" lines in column order.
MODE_VARIABLES = """
Truth|0|0|false|br0_ROOT_BRIDGE br1_ROOT_BRIDGE br2_ROOT_BRIDGE DNS_CLIENT_ENABLE DNS_SERVER_ENABLE
    eth0_BLOCK_STP eth1_BLOCK_STP gps_udp_enabled IGMP_SNOOP IGNITION_ENABLE
    netfilter_tcp_keepalive_proxy NTP_ENABLE ntp_ip_security NTP_MASTER_ENABLE NTP_SERVICE_ENABLE
    security_discover_passive SNMP_ENABLE sp0_DELIM1_ENABLE sp0_DELIM2_ENABLE sp0_ENABLE
    sp0_MODEMLINES station_mac_autosense SYSLOG_REMOTE_ENABLE wlan0_allow_ht40 wlan0_AUTH_SHAREDKEY
    wlan0_dot11PrivacyInvoked wlan0_ht_only_enabled wlan0_KVOFILTER_ON wlan0_PASSIVE_SCAN
    wlan0_roam_interval_long_backoff wlan0_roam_interval_long_on wlan0_RSN_AUTH_DOT1X_ACCT_ENABLE
    wlan0_RSN_AUTH_DOT1X_ENABLE wlan0_RSN_AUTH_WPA256_ENABLE wlan0_RSN_AUTH_WPA_ENABLE
    wlan0_RSN_SUPP_DOT1X_ENABLE wlan0_RSN_SUPP_WPA256_ENABLE wlan0_RSN_SUPP_WPA_ENABLE
    wlan0_rssi_on_all wlan0_vdl_batchacks wlan0_vdl_enabled wlan0_vdl_force40mhz wlan0_vht_enabled
    wlan0_vht_only_enabled wlan0_WLAN_HIDE_BCNSSID wlan0_WLAN_WPA2_PMF wlan1_allow_ht40
    wlan1_AUTH_SHAREDKEY wlan1_dot11PrivacyInvoked wlan1_enabled wlan1_ht_only_enabled
    wlan1_PASSIVE_SCAN wlan1_roam_interval_long_backoff wlan1_roam_interval_long_on
    wlan1_RSN_AUTH_DOT1X_ACCT_ENABLE wlan1_RSN_AUTH_DOT1X_ENABLE wlan1_RSN_AUTH_WPA256_ENABLE
    wlan1_RSN_AUTH_WPA_ENABLE wlan1_RSN_SUPP_DOT1X_ENABLE wlan1_RSN_SUPP_WPA256_ENABLE
    wlan1_RSN_SUPP_WPA_ENABLE wlan1_SCAN_SSID wlan1_vdl_batchacks wlan1_vdl_enabled
    wlan1_vdl_force40mhz wlan1_vht_enabled wlan1_vht_only_enabled wlan1_WLAN_HIDE_BCNSSID
    wlan1_WLAN_WPA2_PMF
Truth|0|0|true|br0_STP_ON br1_STP_ON br2_STP_ON gps_tcp_enabled HTTP_ENABLE HTTPS_ENABLE
    IPERF_ENABLE modbus_enabled modbus_little_endian PEER_TRACKING_ENABLE QS_WIZARD_FIRSTRUN
    QS_WLAN1_WIZARD_FIRSTRUN security_discover_enabled security_remote_assist_enabled SSHD_ENABLE
    STA_PROBE_REQUEST SYSLOADD_QUIET_ENABLE TELNETD_ENABLE wlan0_AP_ALLOW_CLIENTS wlan0_AP_BCNRAND
    wlan0_AP_REPEATER wlan0_AUTH_OPENSYSTEM wlan0_beacons_enabled wlan0_ht_enabled
    wlan0_probe_response_enabled wlan0_RSN_AUTH_ENABLE wlan0_RSN_SUPP_ENABLE wlan0_SCAN_SSID
    wlan0_SECURITY_ON wlan0_STA_PROBE_REQUEST wlan0_vdl_ht wlan0_wds_stations_enabled
    wlan1_AP_ALLOW_CLIENTS wlan1_AP_BCNRAND wlan1_AP_REPEATER wlan1_AUTH_OPENSYSTEM
    wlan1_beacons_enabled wlan1_ht_enabled wlan1_probe_response_enabled wlan1_RSN_AUTH_ENABLE
    wlan1_RSN_SUPP_ENABLE wlan1_SECURITY_ON wlan1_vdl_ht wlan1_wds_stations_enabled
INT|-200|0|-85|wlan0_vdl_linkdownsignalthreshold wlan1_vdl_linkdownsignalthreshold
INT|-200|0|-80|wlan0_vdl_linkupsignalthreshold wlan1_vdl_linkupsignalthreshold
INT|-100|-30|-80|wlan0_roam_threshold wlan1_roam_threshold
INT|-1|70|5|wlan0_MAXDISTANCE
INT|0|0|0|SYSLOG_CBUFF_SIZE
INT|0|0|2|sp0_MCAST_TTL
INT|0|0|10|sp0_TIMEWM
INT|0|0|1024|sp0_BYTEWM
INT|0|0|1412|sp0_IPPORT
INT|0|0|43200|br0_DHCPSRV_DEFAULT_LEASE_TIME br1_DHCPSRV_DEFAULT_LEASE_TIME
    br2_DHCPSRV_DEFAULT_LEASE_TIME eth0_DHCPSRV_DEFAULT_LEASE_TIME eth1_DHCPSRV_DEFAULT_LEASE_TIME
    wlan0_DHCPSRV_DEFAULT_LEASE_TIME wlan1_DHCPSRV_DEFAULT_LEASE_TIME
INT|0|1|0|wlan0_vdl_linkthresholdmode wlan1_vdl_linkthresholdmode
INT|0|2|1|wlan0_dot11CurrentRxAntenna wlan0_dot11CurrentTxAntenna
INT|0|3|0|br0_THROTTLEMODE br1_THROTTLEMODE br2_THROTTLEMODE eth0_THROTTLEMODE eth1_THROTTLEMODE
    wlan0_dot11WEPDefaultKeyID_128 wlan0_dot11WEPDefaultKeyID_64 wlan0_THROTTLEMODE
    wlan0_vdl_throttlemode wlan0_wds_stations_throttlemode wlan1_dot11WEPDefaultKeyID_128
    wlan1_dot11WEPDefaultKeyID_64 wlan1_THROTTLEMODE wlan1_vdl_throttlemode
    wlan1_wds_stations_throttlemode
INT|0|15|8|br0_BRIDGE_PRIORITY br1_BRIDGE_PRIORITY br2_BRIDGE_PRIORITY
INT|0|100|4|wlan0_max_retries_long
INT|0|100|7|wlan0_max_retries_short
INT|0|255|15|wlan0_vdl_prio wlan1_vdl_prio
INT|0|256|0|wlan0_WEPKEYLEN wlan1_WEPKEYLEN
INT|0|2347|2347|wlan0_dot11RTSThreshold wlan1_dot11RTSThreshold
INT|0|65535|0|netfilter_tcp_window_size
INT|0|65535|22|SSHD_PORT
INT|0|65535|23|TELNETD_PORT
INT|0|65535|80|HTTP_PORT
INT|0|65535|161|SNMP_PORT
INT|0|65535|443|HTTPS_PORT
INT|0|65535|502|modbus_port
INT|0|65535|514|SYSLOG_REMOTE_PORT
INT|0|65535|1812|AUTHENTICATOR2_RADIUS_PORT1 AUTHENTICATOR2_RADIUS_PORT2 AUTHENTICATOR_RADIUS_PORT1
    AUTHENTICATOR_RADIUS_PORT2
INT|0|65535|1813|AUTHENTICATOR2_RADIUS_ACCT_PORT1 AUTHENTICATOR2_RADIUS_ACCT_PORT2
    AUTHENTICATOR_RADIUS_ACCT_PORT1 AUTHENTICATOR_RADIUS_ACCT_PORT2
INT|0|65535|2102|gps_udp_port
INT|0|65535|2947|gps_tcp_port
INT|0|65535|5201|IPERF_PORT
INT|0|65535|14402|security_discover_port
INT|0|2147483647|5|wlan0_vdl_linkuppacketcount wlan1_vdl_linkuppacketcount
INT|0|2147483647|20|wlan0_vdl_linkdownpacketcount wlan1_vdl_linkdownpacketcount
INT|0|2147483647|30|wlan0_roam_interval wlan1_roam_interval
INT|0|2147483647|50|wlan0_vdl_linkmaxpacketlost wlan1_vdl_linkmaxpacketlost
INT|0|2147483647|300|wlan0_roam_interval_long wlan1_roam_interval_long
INT|1|5|4|wlan0_roam_hysteresis wlan1_roam_hysteresis
INT|1|10|2|STP_HELLO
INT|1|10|6|STP_HOLDCOUNT
INT|1|255|1|wlan0_AP_DTIMINT wlan1_AP_DTIMINT
INT|1|65535|100|wlan0_AP_BCNINT wlan1_AP_BCNINT
INT|1|2147483647|10000|wlan0_vdl_timeout wlan1_vdl_timeout
INT|4|30|6|STP_FORWARDDELAY
INT|5|40|20|wlan0_RFWIDTH
INT|6|40|10|STP_MAXAGE
INT|6|40|20|STP_MAXHOPS
INT|10|1000000|300|STP_AGEING
INT|16|2147483647|70000|wlan0_IN_THROTTLETARGET wlan0_OUT_THROTTLETARGET wlan0_vdl_inthrottletarget
    wlan0_vdl_outthrottletarget wlan0_wds_stations_in_throttletarget
    wlan0_wds_stations_out_throttletarget wlan1_IN_THROTTLETARGET wlan1_OUT_THROTTLETARGET
    wlan1_vdl_inthrottletarget wlan1_vdl_outthrottletarget wlan1_wds_stations_in_throttletarget
    wlan1_wds_stations_out_throttletarget
INT|16|2147483647|72000|wlan0_IN_THROTTLECEILING wlan0_OUT_THROTTLECEILING
    wlan0_vdl_inthrottleceiling wlan0_vdl_outthrottleceiling wlan0_wds_stations_in_throttleceiling
    wlan0_wds_stations_out_throttleceiling wlan1_IN_THROTTLECEILING wlan1_OUT_THROTTLECEILING
    wlan1_vdl_inthrottleceiling wlan1_vdl_outthrottleceiling wlan1_wds_stations_in_throttleceiling
    wlan1_wds_stations_out_throttleceiling
INT|16|2147483647|1000000|br0_IN_THROTTLECEILING br0_IN_THROTTLETARGET br0_OUT_THROTTLECEILING
    br0_OUT_THROTTLETARGET br1_IN_THROTTLECEILING br1_IN_THROTTLETARGET br1_OUT_THROTTLECEILING
    br1_OUT_THROTTLETARGET br2_IN_THROTTLECEILING br2_IN_THROTTLETARGET br2_OUT_THROTTLECEILING
    br2_OUT_THROTTLETARGET eth0_IN_THROTTLECEILING eth0_IN_THROTTLETARGET eth0_OUT_THROTTLECEILING
    eth0_OUT_THROTTLETARGET eth1_IN_THROTTLECEILING eth1_IN_THROTTLETARGET eth1_OUT_THROTTLECEILING
    eth1_OUT_THROTTLETARGET
INT|256|2346|2346|wlan0_dot11FragmentationThreshold wlan1_dot11FragmentationThreshold
INT|2400|6000||wlan0_AP_CHANNEL
IP4ADDR|0|0||br0_DHCPSRV_DNS2 br1_DHCPSRV_DNS2 br2_DHCPSRV_DNS2 DNS_SERVER1 DNS_SERVER2
    eth0_DHCPSRV_DNS2 eth1_DHCPSRV_DNS2 wlan0_DHCPSRV_DNS2 wlan1_DHCPSRV_DNS2
IP4ADDR|0|0|0.0.0.0|eth0_IPADDR eth1_IPADDR gps_tcp_ip gps_udp_ip HTTP_BIND_IP HTTPS_BIND_IP
    IPERF_BIND_IP modbus_ip security_discover_ip SNMP_BINDIP sp0_BINDIP SSHD_BIND_IP
    SYSLOG_REMOTE_SERVER TELNETD_BIND_IP wlan0_IPADDR wlan1_IPADDR
IP4ADDR|0|0|127.0.0.1|AUTHENTICATOR2_RADIUS_ACCT_SERVER1 AUTHENTICATOR2_RADIUS_ACCT_SERVER2
    AUTHENTICATOR2_RADIUS_SERVER1 AUTHENTICATOR2_RADIUS_SERVER2 AUTHENTICATOR_RADIUS_ACCT_SERVER1
    AUTHENTICATOR_RADIUS_ACCT_SERVER2 AUTHENTICATOR_RADIUS_SERVER1 AUTHENTICATOR_RADIUS_SERVER2
IP4ADDR|0|0|172.16.1.6|gps_udp_target_ip ROUTE_DEFAULT
IP4ADDR|0|0|172.16.100.1|br0_DHCPSRV_DNS1 br1_DHCPSRV_DNS1 br2_DHCPSRV_DNS1 eth0_DHCPSRV_DNS1
    eth1_DHCPSRV_DNS1 wlan0_DHCPSRV_DNS1 wlan1_DHCPSRV_DNS1
IP4ADDR|0|0|172.16.101.1|br0_DHCPSRV_GW br1_DHCPSRV_GW br2_DHCPSRV_GW eth0_DHCPSRV_GW
    eth1_DHCPSRV_GW wlan0_DHCPSRV_GW wlan1_DHCPSRV_GW
IP4ADDR|0|0|172.16.101.10|br0_DHCPSRV_ADDRBOT br1_DHCPSRV_ADDRBOT br2_DHCPSRV_ADDRBOT
    eth0_DHCPSRV_ADDRBOT eth1_DHCPSRV_ADDRBOT wlan0_DHCPSRV_ADDRBOT wlan1_DHCPSRV_ADDRBOT
IP4ADDR|0|0|172.16.255.240|br0_DHCPSRV_ADDRTOP br1_DHCPSRV_ADDRTOP br2_DHCPSRV_ADDRTOP
    eth0_DHCPSRV_ADDRTOP eth1_DHCPSRV_ADDRTOP wlan0_DHCPSRV_ADDRTOP wlan1_DHCPSRV_ADDRTOP
IP4ADDR|0|0|172.16.255.255|br0_DHCPSRV_BROADCAST br1_DHCPSRV_BROADCAST br2_DHCPSRV_BROADCAST
    eth0_DHCPSRV_BROADCAST eth1_DHCPSRV_BROADCAST wlan0_DHCPSRV_BROADCAST wlan1_DHCPSRV_BROADCAST
IP4ADDR|0|0|172.16.8.1|br0_IPADDR br1_IPADDR br2_IPADDR
IP4ADDR|0|0|224.0.0.1|sp0_DESTIP
IP4ADDR|0|0|255.255.0.0|br0_DHCPSRV_NETMASK br0_NETMASK br1_DHCPSRV_NETMASK br1_NETMASK
    br2_DHCPSRV_NETMASK br2_NETMASK eth0_DHCPSRV_NETMASK eth0_NETMASK eth1_DHCPSRV_NETMASK
    eth1_NETMASK wlan0_DHCPSRV_NETMASK wlan0_NETMASK wlan1_DHCPSRV_NETMASK wlan1_NETMASK
DISPLAYSTR|0|30||IP_NAT_INSIDEDEV IP_NAT_OUTSIDEDEV model
DISPLAYSTR|0|32|CCMP|wlan0_vdl_keytype wlan1_vdl_keytype
DISPLAYSTR|0|32|br0|wlan0_vdl_bridgedev
DISPLAYSTR|0|32|br2|wlan1_vdl_bridgedev
DISPLAYSTR|0|64|@SNMP_CONTACT|SNMP_CONTACT
DISPLAYSTR|0|64|Somewhere|SNMP_LOCATION
DISPLAYSTR|0|64|vondel|SNMP_COMMUNITY
DISPLAYSTR|0|127||ADMIN_NICKNAME
DISPLAYSTR|0|128||AUTHENTICATOR2_RADIUS_ACCT_SECRET1 AUTHENTICATOR2_RADIUS_ACCT_SECRET2
    AUTHENTICATOR_RADIUS_ACCT_SECRET1 AUTHENTICATOR_RADIUS_ACCT_SECRET2
DISPLAYSTR|0|128|orvane|AUTHENTICATOR2_RADIUS_SECRET1 AUTHENTICATOR2_RADIUS_SECRET2
    AUTHENTICATOR_RADIUS_SECRET1 AUTHENTICATOR_RADIUS_SECRET2
DISPLAYSTR|0|1023|010100002000|ADMIN_BASETIME
DISPLAYSTR|0|1023||br0_DHCPSRV_DOMAIN br1_DHCPSRV_DOMAIN br2_DHCPSRV_DOMAIN DNS_DOMAIN
    eth0_DHCPSRV_DOMAIN eth1_DHCPSRV_DOMAIN wlan0_DHCPSRV_DOMAIN wlan1_DHCPSRV_DOMAIN
DISPLAYSTR|0|1023|@NTP_SERVER|NTP_SERVER
DISPLAYSTR|0|1023|ORVANE 802.1x/802.11i|wlan0_RSN_AUTH_DOT1X_IDENTITY wlan1_RSN_AUTH_DOT1X_IDENTITY
DISPLAYSTR|0|1023|cmac-128|wlan0_RSN_AUTH_GROUP_MGMT wlan0_RSN_SUPP_GROUP_MGMT
    wlan1_RSN_AUTH_GROUP_MGMT wlan1_RSN_SUPP_GROUP_MGMT
DISPLAYSTR|1|30|ORVANE|ADMIN_HOSTNAME
DISPLAYSTR|1|30|max|wlan0_POWER_LEVEL
DISPLAYSTR|1|128|drumlins|wlan0_RSN_SUPP_EAP_PEAP_PASSWORD wlan1_RSN_SUPP_EAP_PEAP_PASSWORD
DISPLAYSTR|1|128|loginname|wlan0_RSN_SUPP_EAP_PEAP_IDENTITY wlan1_RSN_SUPP_EAP_PEAP_IDENTITY
DISPLAYSTR|26|191|H::4d:2f:6c:58:71:3b:6e:45|wlan0_RSN_AUTH_PSK wlan0_RSN_SUPP_PSK wlan0_vdl_psk
    wlan1_RSN_AUTH_PSK wlan1_RSN_SUPP_PSK wlan1_vdl_psk
SSIDSTR|0|1023|H::4f:72:76:61:6e:65|wlan0_SSID
SSIDSTR|0|1023|H::4f:72:76:61:6e:65:32|wlan1_SSID
OCTETSTR|0|1024||ADMIN_PASSWORD
OCTETSTR|1|1|00|sp0_DELIM1 sp0_DELIM2
OCTETSTR|5|5|9d:40:e3:7b:16|wlan0_dot11WEPDefaultKey0_64 wlan0_dot11WEPDefaultKey1_64
    wlan0_dot11WEPDefaultKey2_64 wlan0_dot11WEPDefaultKey3_64 wlan1_dot11WEPDefaultKey0_64
    wlan1_dot11WEPDefaultKey1_64 wlan1_dot11WEPDefaultKey2_64 wlan1_dot11WEPDefaultKey3_64
OCTETSTR|6|6|00:00:00:00:00:00|br0_HWADDR br1_HWADDR br2_HWADDR eth0_HWADDR eth1_HWADDR wlan0_HWADDR
    wlan1_HWADDR
OCTETSTR|13|13|6e:91:c4:07:b2:58:3d:a0:f6:19:e7:2c:85|wlan0_dot11WEPDefaultKey0_128
    wlan0_dot11WEPDefaultKey1_128 wlan0_dot11WEPDefaultKey2_128 wlan0_dot11WEPDefaultKey3_128
    wlan1_dot11WEPDefaultKey0_128 wlan1_dot11WEPDefaultKey1_128 wlan1_dot11WEPDefaultKey2_128
    wlan1_dot11WEPDefaultKey3_128
AccessMode|0|0|allow_all|wlan0_AP_ACCESSMODE wlan1_AP_ACCESSMODE
DHCPMode|0|0|false|br0_USEDHCP br1_USEDHCP br2_USEDHCP eth0_USEDHCP eth1_USEDHCP wlan0_USEDHCP
    wlan1_USEDHCP
Dot11AuthType|0|0|opensystem|wlan0_STA_AUTHTYPE wlan1_STA_AUTHTYPE
ETHDUPLEX|0|0|full|eth0_DUPLEX eth1_DUPLEX
ETHSPEED|0|0|auto|eth0_SPEED eth1_SPEED
SNMP_PROTOCOL|0|0|udp|SNMP_PROTOCOL
SPBaud|0|0|19200|sp0_BAUD
SPDatabits|0|0|8|sp0_DATABITS
SPFlowcontrol|0|0|none|sp0_FLOWCONTROL
SPMode|0|0|redir|sp0_MODE
SPParity|0|0|none|sp0_PARITY
SPStopbits|0|0|1|sp0_STOPBITS
STPDaemon|0|0|mstpd|STP_DAEMON
STPMode|0|0|rstp|br0_STP_MODE br1_STP_MODE br2_STP_MODE
SystemMode|0|0|AP_BRIDGE|AVS_MODE
WlanMode|0|0|ap|wlan0_MODE wlan1_MODE
"""

MODE_TABLES = """
br0_DEVICES:
    device|DISPLAYSTR|0|30|
br1_DEVICES:
    device|DISPLAYSTR|0|30|
br2_DEVICES:
    device|DISPLAYSTR|0|30|
BRIDGE_DEVICES:
    device|DISPLAYSTR|0|30|br0
DHCP_STATIC:
    mac|OCTETSTR|6|6|00:00:00:00:00:00
    ip|IP4ADDR|0|0|172.16.8.254
ebtables:
    rule|DISPLAYSTR|0|1023|
ENC:
    user|DISPLAYSTR|0|64|@ADMIN_USER
    pswd|DISPLAYSTR|0|64|brusk
IPSETUP_DEVICES:
    device|DISPLAYSTR|0|30|br0
iptables:
    rule|DISPLAYSTR|0|1023|
ntp_ips:
    network|IP4ADDR|0|0|
    netmask|IP4ADDR|0|0|
routes:
    device|DISPLAYSTR|0|30|
    usedevice|Truth|0|0|false
    netmask|IP4ADDR|0|0|
    network|IP4ADDR|0|0|
    gateway|IP4ADDR|0|0|
rst_date:
    dom|RSTDate_DOM|0|0|EVERY
    dow|RSTDate_DOW|0|0|EVERY
    minute|RSTDate_Minute|0|0|0
    hour|RSTDate_Hour|0|0|EVERY
    enable|Truth|0|0|true
    entry|DISPLAYSTR|0|64|
    month|RSTDate_Month|0|0|EVERY
security_discover_devices:
    device|DISPLAYSTR|0|30|br0
sp0_DESTIPS:
    entry|IP4ADDR|0|0|
wlan0_acl:
    mac|OCTETSTR|6|6|00:00:00:00:00:00
wlan0_AP_BASICRATES:
    rate|INT|0|1080|
wlan0_AP_MCSINDEX:
    rate|INT|0|1080|
wlan0_ChannelList:
    chan|INT|0|255|
wlan0_OPRATES:
    rate|INT|0|1080|
wlan0_repeater_peer:
    bridgedev|DISPLAYSTR|0|32|br0
    ht|Truth|0|0|false
    mac|OCTETSTR|6|6|00:00:00:00:00:00
    inthrottletarget|INT|16|2147483647|70000
    outthrottleceiling|INT|16|2147483647|72000
    enable|Truth|0|0|true
    timeout|INT|1|2147483647|10000
    throttlemode|INT|0|3|0
    linkuppacketcount|INT|0|2147483647|5
    inthrottleceiling|INT|16|2147483647|72000
    prio|INT|0|255|15
    force40mhz|Truth|0|0|false
    linkdownsignalthreshold|INT|-200|0|-85
    cost|INT|1|65535|100
    hop|INT|1|256|1
    rates|DISPLAYSTR|0|128|
    keytype|DISPLAYSTR|0|32|CCMP
    linkmaxpacketlost|INT|0|2147483647|50
    linkdownpacketcount|INT|0|2147483647|20
    linkthresholdmode|INT|0|1|0
    outthrottletarget|INT|16|2147483647|70000
    key|OCTETSTR|0|32|5a:0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a
    htrates|DISPLAYSTR|0|9999|
    linkupsignalthreshold|INT|-200|0|-80
    static|Truth|0|0|false
    batchacks|Truth|0|0|true
wlan0_vdl_htrates:
    rate|INT|0|1080|
wlan0_vdl_rates:
    rate|INT|0|1080|
wlan1_acl:
    mac|OCTETSTR|6|6|00:00:00:00:00:00
wlan1_AP_BASICRATES:
    rate|INT|0|1080|
wlan1_AP_MCSINDEX:
    rate|INT|0|1080|
wlan1_ChannelList:
    chan|INT|0|255|
wlan1_OPRATES:
    rate|INT|0|1080|
wlan1_repeater_peer:
    linkuppacketcount|INT|0|2147483647|5
    static|Truth|0|0|false
    enable|Truth|0|0|true
    keytype|DISPLAYSTR|0|32|CCMP
    batchacks|Truth|0|0|true
    htrates|DISPLAYSTR|0|9999|
    cost|INT|1|65535|100
    bridgedev|DISPLAYSTR|0|32|br2
    inthrottleceiling|INT|16|2147483647|72000
    linkupsignalthreshold|INT|-200|0|-80
    force40mhz|Truth|0|0|false
    linkdownsignalthreshold|INT|-200|0|-85
    linkmaxpacketlost|INT|0|2147483647|50
    throttlemode|INT|0|3|0
    rates|DISPLAYSTR|0|128|
    hop|INT|1|256|1
    key|OCTETSTR|0|32|5a:0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a
    linkdownpacketcount|INT|0|2147483647|20
    outthrottleceiling|INT|16|2147483647|72000
    prio|INT|0|255|15
    linkthresholdmode|INT|0|1|0
    ht|Truth|0|0|false
    timeout|INT|1|2147483647|10000
    outthrottletarget|INT|16|2147483647|70000
    mac|OCTETSTR|6|6|00:00:00:00:00:00
    inthrottletarget|INT|16|2147483647|70000
wlan1_vdl_htrates:
    rate|INT|0|1080|
wlan1_vdl_rates:
    rate|INT|0|1080|
"""

PDATA_VARIABLES = """
Truth|0|0|false|PD_has_gps PD_has_mqtt PD_has_usb PD_INIT_BASETIME PD_rssi_cal_fixed wlan0_has_vht
    wlan0_rxantenna_bugfix
Truth|0|0|true|PD_SP_ENABLE wlan0_has_ht wlan0_lock_rxantenna wlan0_lock_txantenna
INT|0|255|12|ATTEN_PWR_LEVEL
INT|0|255|100|PD_eth0_txqueuelen PD_eth1_txqueuelen PD_wlan0_txqueuelen
INT|0|9999|0|ATH_MAX_PWR wlan0_card_id
INT|0|9999|10|ATH_LED_GPIO
INT|0|9999|50|BCNINT_MAX_RAND
INT|0|9999||wlan0_vht_streams
DISPLAYSTR|0|64||ATTEN_MODE PD_cpu_variant PD_downgradeable PD_pa_model PD_serialnum PD_variant
DISPLAYSTR|0|64|/dev/ttyO1|PD_sp0_DEVICE
DISPLAYSTR|0|64|K63A|PD_model
DISPLAYSTR|0|64|RS-232|PD_sp0_PORTNAME
DISPLAYSTR|0|64|fromhw|PD_eth0_HWADDR PD_eth1_HWADDR PD_wlan0_HWADDR PD_wlan1_HWADDR
DISPLAYSTR|0|64|inkernel|PD_eth0_DRIVER PD_eth1_DRIVER
DISPLAYSTR|0|64|mac80211_hwsim|PD_wlan0_DRIVER
DISPLAYSTR|0|64|prod|PD_submodel
DISPLAYSTR|0|1023|-1|wlan0_rssi_active_chain
DISPLAYSTR|0|1023|0|wlan0_locked_rxantenna wlan0_rssi_offset_ant_0 wlan0_rssi_offset_ant_1
    wlan0_rssi_offset_ant_3 wlan0_rssi_offset_ant_4
DISPLAYSTR|0|1023|1|wlan0_locked_txantenna
DISPLAYSTR|0|1023|0 1 2 3 4 5 6 7|wlan0_default_ht_indexs wlan0_ht_indexs
DISPLAYSTR|0|1023|0 1 2 3 4 5 6 7 8 9|wlan0_vht_indexs
DISPLAYSTR|0|1023|10 20 55 110 60 90 120 180 240 360 480 540|wlan0_default_legacy_rates
    wlan0_legacy_rates
DISPLAYSTR|0|1023|5 10 20 40|wlan0_chanwidths
"""

PDATA_TABLES = """
PD_ETH_DEVICES:
    device|DISPLAYSTR|0|64|eth0 eth1
PD_SP_DEVICES:
    device|DISPLAYSTR|0|64|sp0
PD_wlan0_DRIVER_PARAMS:
    value|DISPLAYSTR|0|1023|0 0
    name|DISPLAYSTR|0|1023|nohwcrypt mode
PD_WLAN_DEVICES:
    device|DISPLAYSTR|0|64|wlan0
wlan0_rxantenna_to_port_mask:
    value|DISPLAYSTR|0|1023|3 1 2 7
    name|DISPLAYSTR|0|1023|0 1 2 all
wlan0_txantenna_to_port_mask:
    value|DISPLAYSTR|0|1023|3 1 2 7
    name|DISPLAYSTR|0|1023|0 1 2 all
"""

MODES = ["AP_BRIDGE", "AP_VDLINK", "AP_MASQ", "AP_ROUTE", "STA_BRIDGE", "STA_MASQ", "STA_ROUTE",
         "STA_WIREPONT", "ETHONLY", "factory"]

# Per-mode defaults that differ from AP_BRIDGE ("factory" is AP_BRIDGE).
_AP = {"wlan0_MODE": "ap", "wlan1_MODE": "ap", "wlan0_wds_stations_enabled": "true",
       "wlan1_wds_stations_enabled": "true"}
_STA = {"wlan0_MODE": "sta", "wlan1_MODE": "sta", "wlan0_wds_stations_enabled": "false",
        "wlan1_wds_stations_enabled": "false"}
_NAT_BR1 = {"IP_NAT_OUTSIDEDEV": "br1", "IP_NAT_INSIDEDEV": "br0"}
_NAT_WLAN0 = {"IP_NAT_OUTSIDEDEV": "wlan0", "IP_NAT_INSIDEDEV": "br0"}
_AP_NAT = dict(_AP, **_NAT_BR1, br0_IPADDR="172.17.8.1", eth0_IPADDR="172.16.8.1",
               BRIDGE_DEVICES_device="br1 br0", IPSETUP_DEVICES_device="br1 br0",
               security_discover_devices_device="br1 br0")
_STA_NAT = dict(_STA, **_NAT_WLAN0, wlan0_IPADDR="172.17.8.1", wlan1_IPADDR="172.17.8.1",
                IPSETUP_DEVICES_device="br0 wlan0", security_discover_devices_device="br0 wlan0")
MODE_DIFFERENCES = {
    "AP_BRIDGE": {},
    "factory": {},
    "AP_MASQ": dict(_AP_NAT, DNS_SERVER_ENABLE="true"),
    "AP_ROUTE": dict(_AP_NAT),
    "AP_VDLINK": dict(_AP, wlan0_vdl_enabled="true", wlan1_vdl_enabled="true"),
    "STA_BRIDGE": dict(_STA),
    "STA_MASQ": dict(_STA_NAT, DNS_SERVER_ENABLE="true"),
    "STA_ROUTE": dict(_STA_NAT),
    "STA_WIREPONT": dict(_STA, eth1_IPADDR="172.16.8.1", station_mac_autosense="true",
                         BRIDGE_DEVICES_device="", IPSETUP_DEVICES_device="eth1",
                         security_discover_devices_device="eth0 eth1 wlan0"),
    "ETHONLY": {"wlan0_MODE": "none", "wlan1_MODE": "none", "wlan0_wds_stations_enabled": "false",
                "wlan1_wds_stations_enabled": "false"},
}
for _mode, _diff in MODE_DIFFERENCES.items():
    _diff["AVS_MODE"] = "AP_BRIDGE" if _mode == "factory" else _mode

_SECRETS = ["AUTHENTICATOR2_RADIUS_SECRET2='orvane'", "AUTHENTICATOR2_RADIUS_SECRET1='orvane'",
            "AUTHENTICATOR_RADIUS_SECRET2='orvane'", "AUTHENTICATOR_RADIUS_SECRET1='orvane'"]
_ENC = ["ENC_0_user='%s'" % ADMIN_USER, "ENC_0_pswd='brusk'"]
_DEFAULTS_BRIDGE = (["BRIDGE_DEVICES_0_device='br0'", "IPSETUP_DEVICES_0_device='br0'"] + _ENC +
                    ["security_discover_devices_0_device='br0'"] + _SECRETS)
_DEFAULTS_AP_NAT = (["BRIDGE_DEVICES_0_device='br1'", "BRIDGE_DEVICES_1_device='br0'",
                     "IPSETUP_DEVICES_0_device='br1'", "IPSETUP_DEVICES_1_device='br0'"] + _ENC +
                    ["security_discover_devices_0_device='br1'", "security_discover_devices_1_device='br0'"] +
                    _SECRETS)
_DEFAULTS_STA_NAT = (["BRIDGE_DEVICES_0_device='br0'", "IPSETUP_DEVICES_0_device='br0'",
                      "IPSETUP_DEVICES_1_device='wlan0'"] + _ENC +
                     ["security_discover_devices_0_device='br0'", "security_discover_devices_1_device='wlan0'"] +
                     _SECRETS)
_DEFAULTS_WIREPONT = (["IPSETUP_DEVICES_0_device='eth1'"] + _ENC +
                      ["security_discover_devices_0_device='eth0'", "security_discover_devices_1_device='eth1'",
                       "security_discover_devices_2_device='wlan0'"] + _SECRETS)
MODE_DEFAULTS = {
    "AP_BRIDGE": _DEFAULTS_BRIDGE, "AP_VDLINK": _DEFAULTS_BRIDGE, "ETHONLY": _DEFAULTS_BRIDGE,
    "STA_BRIDGE": _DEFAULTS_BRIDGE, "factory": _DEFAULTS_BRIDGE,
    "AP_MASQ": _DEFAULTS_AP_NAT, "AP_ROUTE": _DEFAULTS_AP_NAT,
    "STA_MASQ": _DEFAULTS_STA_NAT, "STA_ROUTE": _DEFAULTS_STA_NAT,
    "STA_WIREPONT": _DEFAULTS_WIREPONT,
}

PDATA_DEFAULTS = [
    "PD_ETH_DEVICES_0_device='eth0'", "PD_ETH_DEVICES_1_device='eth1'", "wlan0_rssi_offset_ant_0='0'",
    "wlan0_vht_indexs='0 1 2 3 4 5 6 7 8 9'", "PD_eth1_DRIVER='inkernel'",
    "wlan0_txantenna_to_port_mask_0_value='3'", "wlan0_txantenna_to_port_mask_1_value='1'",
    "wlan0_txantenna_to_port_mask_2_value='2'", "wlan0_txantenna_to_port_mask_3_value='7'",
    "PD_eth0_DRIVER='inkernel'", "wlan0_legacy_rates='10 20 55 110 60 90 120 180 240 360 480 540'",
    "PD_wlan0_DRIVER_PARAMS_0_value='0'", "PD_wlan0_DRIVER_PARAMS_1_value='0'", "PD_eth1_HWADDR='fromhw'",
    "PD_WLAN_DEVICES_0_device='wlan0'", "wlan0_ht_indexs='0 1 2 3 4 5 6 7'",
    "wlan0_txantenna_to_port_mask_0_name='0'", "wlan0_txantenna_to_port_mask_1_name='1'",
    "wlan0_txantenna_to_port_mask_2_name='2'", "wlan0_txantenna_to_port_mask_3_name='all'",
    "wlan0_default_legacy_rates='10 20 55 110 60 90 120 180 240 360 480 540'", "PD_wlan1_HWADDR='fromhw'",
    "PD_eth0_HWADDR='fromhw'", "PD_wlan0_HWADDR='fromhw'", "PD_model='K63A'",
    "PD_wlan0_DRIVER_PARAMS_0_name='nohwcrypt'", "PD_wlan0_DRIVER_PARAMS_1_name='mode'",
    "PD_SP_DEVICES_0_device='sp0'", "PD_submodel='prod'", "PD_wlan0_DRIVER='mac80211_hwsim'",
    "wlan0_locked_txantenna='1'", "wlan0_chanwidths='5 10 20 40'",
    "wlan0_rxantenna_to_port_mask_0_value='3'", "wlan0_rxantenna_to_port_mask_1_value='1'",
    "wlan0_rxantenna_to_port_mask_2_value='2'", "wlan0_rxantenna_to_port_mask_3_value='7'",
    "wlan0_rxantenna_to_port_mask_0_name='0'", "wlan0_rxantenna_to_port_mask_1_name='1'",
    "wlan0_rxantenna_to_port_mask_2_name='2'", "wlan0_rxantenna_to_port_mask_3_name='all'",
    "wlan0_default_ht_indexs='0 1 2 3 4 5 6 7'", "PD_sp0_PORTNAME='RS-232'", "wlan0_rssi_offset_ant_4='0'",
    "wlan0_rssi_offset_ant_1='0'", "wlan0_rssi_active_chain='-1'", "wlan0_rssi_offset_ant_3='0'",
    "wlan0_locked_rxantenna='0'", "PD_sp0_DEVICE='/dev/ttyO1'",
]


def fail(message):
    sys.stderr.write("gen_schemas: %s\n" % message)
    sys.exit(1)


def resolve(value):
    return PLACEHOLDERS.get(value, value)


def parse_variables(block):
    rows = []
    for line in block.strip("\n").split("\n"):
        if line.startswith(" "):
            rows[-1][4].extend(line.split())
            continue
        kind, lo, hi, default, keys = line.split("|")
        rows.append([kind, lo, hi, resolve(default), keys.split()])
    return [(name, kind, lo, hi, default) for kind, lo, hi, default, keys in rows for name in keys]


def parse_tables(block):
    tables = []
    for line in block.strip("\n").split("\n"):
        if not line.startswith(" "):
            tables.append((line.rstrip(":"), []))
            continue
        column, kind, lo, hi, default = line.strip().split("|")
        tables[-1][1].append((column, kind, lo, hi, resolve(default)))
    return tables


def enum_lines():
    return ["ENUMDEF;%s.%s;DC;DC;DC;DC;" % (name, value) for name, values in ENUMS for value in values.split()]


def schema_text(variables, tables, diff):
    lines = enum_lines()
    seen = set()
    for name, kind, lo, hi, default in variables:
        if name in seen:
            fail("variable %s declared twice" % name)
        seen.add(name)
        lines.append("VARDEF;%s;%s;%s;%s;%s;" % (name, kind, lo, hi, diff.get(name, default)))
    for table, columns in tables:
        for column, kind, lo, hi, default in columns:
            name = table + "_" + column
            lines.append("LISTDEF;%s;%s;%s;%s;%s;" % (name, kind, lo, hi, diff.get(name, default)))
    unknown = set(diff) - seen - {t + "_" + c[0] for t, cols in tables for c in cols}
    if unknown:
        fail("differences name undeclared keys: %s" % sorted(unknown))
    return "".join(line + "\n" for line in lines)


def check_counts(name, text, lines, enumdef=None, vardef=None, listdef=None, size=None):
    rows = text.split("\n")[:-1]
    counts = {k: sum(1 for r in rows if r.startswith(k + ";")) for k in ("ENUMDEF", "VARDEF", "LISTDEF")}
    if len(rows) != lines:
        fail("%s has %d lines, not %d" % (name, len(rows), lines))
    for kind, want in (("ENUMDEF", enumdef), ("VARDEF", vardef), ("LISTDEF", listdef)):
        if want is not None and counts[kind] != want:
            fail("%s has %d %s lines, not %d" % (name, counts[kind], kind, want))
    if size is not None and len(text) != size:
        fail("%s has %d bytes, not %d" % (name, len(text), size))


def c_literal(text):
    out = []
    for line in text.split("\n")[:-1]:
        escaped = line.replace("\\", "\\\\").replace('"', '\\"')
        out.append('    "%s\\n"' % escaped)
    return "\n".join(out) if out else '    ""'


def main():
    if len(sys.argv) != 2:
        fail("usage: gen_schemas.py <output.cpp>")
    mode_vars = parse_variables(MODE_VARIABLES)
    mode_tables = parse_tables(MODE_TABLES)
    resources = []
    for mode in MODES:
        schema = schema_text(mode_vars, mode_tables, MODE_DIFFERENCES[mode])
        check_counts(mode + ".schema", schema, 764, 225, 446, 93)
        resources.append((mode + ".schema", schema))
        resources.append((mode + ".defaults", "".join(l + "\n" for l in MODE_DEFAULTS[mode])))
    pdata = schema_text(parse_variables(PDATA_VARIABLES), parse_tables(PDATA_TABLES), {})
    check_counts("pdata.schema", pdata, 284, 225, 50, 9, 11327)
    resources.append(("pdata.schema", pdata))
    resources.append(("pdata.defaults", "".join(l + "\n" for l in PDATA_DEFAULTS)))
    if len(resources) != 22:
        fail("%d resources, not 22" % len(resources))

    out = ["// Generated by gen_schemas.py; do not edit.", '#include "cfgdb/schema_resources.h"', "",
           '#include "cfgdb/eio.h"', "", "namespace {", ""]
    for i, (name, text) in enumerate(resources):
        out.append("// %s" % name)
        out.append("const char text_%d[] =\n%s;" % (i, c_literal(text)))
        out.append("const eio_resource_t resource_%d = {reinterpret_cast<const unsigned char*>(text_%d), "
                   "sizeof(text_%d) - 1};" % (i, i, i))
        out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("void register_schema_resources()")
    out.append("{")
    for i, (name, _) in enumerate(resources):
        out.append('    eio_resource_add("%s%s", &resource_%d);' % (FOLDER, name, i))
    out.append("}")
    content = "\n".join(out) + "\n"
    try:
        with open(sys.argv[1], encoding="ascii") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write(content)


if __name__ == "__main__":
    main()
