/*
 * Builds the pages for a radio's network services and moves their values between controls and
 * configuration keys. Constructors create, label, measure and place the controls; load reads the
 * keys into them, and save writes them back through one page_writer, whose finish supplies the
 * result. Six pages share one class and differ only in a record of texts and keys, while IGMP
 * snooping, DNS and Modbus have layouts of their own. save writes whatever the controls hold, so
 * load has to come first or their initial state would be written.
 */
#include "pages/e_config_advanced_rem_services.h"

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_rem_frame.h"

#include <QComboBox>

namespace {

// Enough for 65535, the highest port the edit accepts.
constexpr int PORT_CHARS = 5;
// DNS limits a full domain name to 255 octets.
constexpr int DOMAIN_CHARS = 255;

const rem_service_texts http_texts{"HTTP Server On:", "HTTP Bind Address:", "HTTP Port:",
                                   "HTTP_ENABLE",     "HTTP_BIND_IP",       "HTTP_PORT"};
const rem_service_texts https_texts{"HTTPS Server On:", "HTTPS Bind Address:", "HTTPS Port:",
                                    "HTTPS_ENABLE",     "HTTPS_BIND_IP",       "HTTPS_PORT"};
// The keys start with SSHD_, not SSH_ as the labels might suggest; the telnet keys below likewise
// start with TELNETD_.
const rem_service_texts ssh_texts{"SSH Server On:", "SSH Bind Address:", "SSH Port:",
                                  "SSHD_ENABLE",    "SSHD_BIND_IP",      "SSHD_PORT"};
const rem_service_texts telnet_texts{"Telnet Server On:", "Telnet Bind Address:", "Telnet Port:",
                                     "TELNETD_ENABLE",    "TELNETD_BIND_IP",      "TELNETD_PORT"};
const rem_service_texts iperf_texts{"IPerf Service On:", "IPerf Bind Address:", "IPerf Port:",
                                    "IPERF_ENABLE",      "IPERF_BIND_IP",       "IPERF_PORT"};
// Here the address is labelled as a remote server, not a bind address, but it goes through the
// same edit and the same load and save.
const rem_service_texts syslog_texts{"Remote Syslog On:",    "Remote Syslog Server:", "Remote Syslog Port:",
                                     "SYSLOG_REMOTE_ENABLE", "SYSLOG_REMOTE_SERVER",  "SYSLOG_REMOTE_PORT"};

// Little has to stay first: load selects it by position 0 and save compares against entry 0.
constexpr const char* modbus_entries[] = {"Little", "Big"};


}  // namespace

e_config_advanced_rem_service::e_config_advanced_rem_service(frm_network* n, radio_t* r, const std::string& page_name,
                                                             const rem_service_texts& t)
    : network(n), radio(r), texts(t) {
  box = std::make_unique<Upp::eOption>(this);
  address_label = std::make_unique<Upp::eStaticText>(this);
  address = std::make_unique<Upp::EditIP>(this);
  port_label = std::make_unique<Upp::eStaticText>(this);
  port = std::make_unique<Upp::EditInt>(this);
  name = page_name;

  service_box_look(*box);
  // Must come before SetLabel, because a width measured later would include the text.
  const int B = Upp::button_width(*box, -1, 0);  // box and gap: the label fills the label column
  box->SetLabel(texts.box);
  service_label(*address_label, texts.address_label);
  service_label(*port_label, texts.port_label);
  address->SetKind(1);
  // The full range of a 16-bit port number; the next call lets the field stay empty.
  port->MinMax(0, 65535);
  port->NotNull(false);
  page_max_chars(*port, PORT_CHARS);

  // Needs the text set by service_label. The address label has the most characters of the three
  // texts in each record, so it sets the label column for the page.
  const int L = Upp::static_text_width(*address_label, -1, 0);
  const int F = service_field_width(*address);
  // Each y comes from the rectangle placed before: a box at 10, 25 high, puts the address row at
  // 40 and the port row at 70.
  QRect row = Upp::place_ctrl(box.get(), 0, 10, 10, B + L, 25);
  row = service_row(address_label.get(), L, address.get(), F, service_next_y(row));
  service_row(port_label.get(), L, port.get(), F, service_next_y(row));
}

// Defined where the control classes are complete, as destroying the unique_ptr members requires;
// the header only declares those classes. The other pages here do the same.
e_config_advanced_rem_service::~e_config_advanced_rem_service() = default;

void e_config_advanced_rem_service::load() {
  box->Set(page_read_true(radio, texts.enable_key) ? 1 : 0);
  pairs.show(*address, page_read(radio, texts.address_key));
  // The port is shown from its stored text, with no conversion to a number on this page.
  pairs.show(*port, page_read(radio, texts.port_key));
}

bool e_config_advanced_rem_service::save(std::string& errors) {
  page_writer w(radio, this);
  w.set(texts.enable_key, page_bool(box->Get() != 0));
  // Address and port are written even when the box is off, so turning a service off does not drop
  // its settings.
  w.set(texts.address_key, pairs.bytes(*address));
  w.set(texts.port_key, pairs.bytes(*port));
  return w.finish(errors);
}

e_config_advanced_rem_http::e_config_advanced_rem_http(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_rem_service(n, r, page_name, http_texts) {}
e_config_advanced_rem_https::e_config_advanced_rem_https(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_rem_service(n, r, page_name, https_texts) {}
e_config_advanced_rem_ssh::e_config_advanced_rem_ssh(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_rem_service(n, r, page_name, ssh_texts) {}
e_config_advanced_rem_telnet::e_config_advanced_rem_telnet(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_rem_service(n, r, page_name, telnet_texts) {}
e_config_advanced_rem_iperf::e_config_advanced_rem_iperf(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_rem_service(n, r, page_name, iperf_texts) {}
e_config_advanced_rem_syslog::e_config_advanced_rem_syslog(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_rem_service(n, r, page_name, syslog_texts) {}

e_config_advanced_rem_igmp_snoop::e_config_advanced_rem_igmp_snoop(frm_network* n, radio_t* r,
                                                                   const std::string& page_name)
    : network(n), radio(r) {
  box = std::make_unique<Upp::eOption>(this);
  name = page_name;
  service_box_look(*box);
  box->SetLabel("IGMP Snoop On:");
  // Measured with its text: the box is as wide as it needs, no label column.
  Upp::place_ctrl(box.get(), 0, 10, 10, Upp::button_width(*box, -1, 0), 25);
}

e_config_advanced_rem_igmp_snoop::~e_config_advanced_rem_igmp_snoop() = default;

void e_config_advanced_rem_igmp_snoop::load() { box->Set(page_read_true(radio, "IGMP_SNOOP") ? 1 : 0); }

bool e_config_advanced_rem_igmp_snoop::save(std::string& errors) {
  page_writer w(radio, this);
  // The only value is a flag made afresh from the box, so this page needs no text_pair.
  w.set("IGMP_SNOOP", page_bool(box->Get() != 0));
  return w.finish(errors);
}

e_config_advanced_rem_dns::e_config_advanced_rem_dns(frm_network* n, radio_t* r, const std::string& page_name)
    : network(n), radio(r) {
  client = std::make_unique<Upp::eOption>(this);
  server = std::make_unique<Upp::eOption>(this);
  domain_label = std::make_unique<Upp::eStaticText>(this);
  domain = std::make_unique<Upp::EditString>(this);
  server1_label = std::make_unique<Upp::eStaticText>(this);
  server1 = std::make_unique<Upp::EditIP>(this);
  server2_label = std::make_unique<Upp::eStaticText>(this);
  server2 = std::make_unique<Upp::EditIP>(this);
  name = page_name;

  service_box_look(*client);
  service_box_look(*server);
  // Measured on one box for both, which works because they share a look and neither has its text
  // yet.
  const int B = Upp::button_width(*client, -1, 0);
  client->SetLabel("DNS Client:");
  server->SetLabel("DNS Server:");
  service_label(*domain_label, "Domain:");
  service_label(*server1_label, "DNS Server 1:");
  service_label(*server2_label, "DNS Server 2:");
  server1->SetKind(1);
  server2->SetKind(1);
  page_max_chars(*domain, DOMAIN_CHARS);

  // "DNS Server 2:" is as long as its twin and longer than the other texts, so it sets the column
  // for the boxes too.
  const int L = Upp::static_text_width(*server2_label, -1, 0);
  const int F = service_field_width(*server1);
  // Five rows, each placed from the one above, so adding or removing a row moves those below it
  // without other changes.
  QRect row = Upp::place_ctrl(client.get(), 0, 10, 10, B + L, 25);
  row = Upp::place_ctrl(server.get(), 0, 10, service_next_y(row), B + L, 25);
  row = service_row(domain_label.get(), L, domain.get(), F, service_next_y(row));
  row = service_row(server1_label.get(), L, server1.get(), F, service_next_y(row));
  service_row(server2_label.get(), L, server2.get(), F, service_next_y(row));
}

e_config_advanced_rem_dns::~e_config_advanced_rem_dns() = default;

void e_config_advanced_rem_dns::load() {
  client->Set(page_read_true(radio, "DNS_CLIENT_ENABLE") ? 1 : 0);
  server->Set(page_read_true(radio, "DNS_SERVER_ENABLE") ? 1 : 0);
  pairs.show(*domain, page_read(radio, "DNS_DOMAIN"));
  pairs.show(*server1, page_read(radio, "DNS_SERVER1"));
  pairs.show(*server2, page_read(radio, "DNS_SERVER2"));
}

bool e_config_advanced_rem_dns::save(std::string& errors) {
  page_writer w(radio, this);
  w.set("DNS_CLIENT_ENABLE", page_bool(client->Get() != 0));
  w.set("DNS_SERVER_ENABLE", page_bool(server->Get() != 0));
  w.set("DNS_DOMAIN", pairs.bytes(*domain));
  // The two servers are saved to their own keys as entered: a second server without a first stays
  // second.
  w.set("DNS_SERVER1", pairs.bytes(*server1));
  w.set("DNS_SERVER2", pairs.bytes(*server2));
  return w.finish(errors);
}

e_config_advanced_rem_modbus::e_config_advanced_rem_modbus(frm_network* n, radio_t* r, const std::string& page_name)
    : network(n), radio(r) {
  box = std::make_unique<Upp::eOption>(this);
  endian_label = std::make_unique<Upp::eStaticText>(this);
  endian = std::make_unique<QComboBox>(this);
  address_label = std::make_unique<Upp::eStaticText>(this);
  address = std::make_unique<Upp::EditIP>(this);
  name = page_name;

  service_box_look(*box);
  const int B = Upp::button_width(*box, -1, 0);
  box->SetLabel("Modbus Sevice On:");
  service_label(*endian_label, "Endianness:");
  service_label(*address_label, "Bind IP:");
  // The text is stored as item data too, and save decides by that data.
  for (const char* e : modbus_entries) endian->addItem(QString::fromUtf8(e), QString::fromUtf8(e));
  endian->setCurrentIndex(0);
  address->SetKind(1);

  // Here the box text is the longest, so it sets the column in place of a label. It repeats the
  // literal given to SetLabel and has to change with it.
  const int L = Upp::text_width(address_label->font(), "Modbus Sevice On:", -1, 0);
  const int F = service_field_width(*address);
  QRect row = Upp::place_ctrl(box.get(), 0, 10, 10, B + L, 25);
  row = service_row(endian_label.get(), L, endian.get(), F, service_next_y(row));
  service_row(address_label.get(), L, address.get(), F, service_next_y(row));
}

e_config_advanced_rem_modbus::~e_config_advanced_rem_modbus() = default;

void e_config_advanced_rem_modbus::load() {
  box->Set(page_read_true(radio, "modbus_enabled") ? 1 : 0);
  // The key is a flag for little endian: true selects position 0, and whatever page_read_true does
  // not take as true selects Big.
  endian->setCurrentIndex(page_read_true(radio, "modbus_little_endian") ? 0 : 1);
  pairs.show(*address, page_read(radio, "modbus_ip"));
}

bool e_config_advanced_rem_modbus::save(std::string& errors) {
  page_writer w(radio, this);
  w.set("modbus_enabled", page_bool(box->Get() != 0));
  // Little writes true and Big false, the reverse of the choice in load. The Latin-1 comparison
  // fits as long as the entries are plain ASCII.
  w.set("modbus_little_endian", page_bool(endian->currentData().toString() == QLatin1String(modbus_entries[0])));
  w.set("modbus_ip", pairs.bytes(*address));
  return w.finish(errors);
}
