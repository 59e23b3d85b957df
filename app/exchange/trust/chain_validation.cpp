// The TLS library's X.509 API, in the one file that uses it. Standard C++,
// Qt Core and OpenSSL 3 only: it builds the same for Linux and for Windows
// (MinGW-w64 with a static OpenSSL).
#include "exchange/trust/chain_validation.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "exchange/trust/authority_store.h"
#include "exchange/trust/certificate_names.h"
#include "exchange/trust/pem_bundle.h"

namespace orvanta::app {

// Owns the library's store handle and frees it once, which is why it cannot be copied. The handle
// is null when X509_STORE_new() failed; X509_STORE_free() accepts that.
struct TrustAnchors::Store {
    explicit Store(X509_STORE* handle) : store(handle) {}
    ~Store() { X509_STORE_free(store); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    X509_STORE* store;
};

namespace {

// The TLS library's default security level, as Debian sets it for TLS
// (level 2): 112 bits, so RSA and DSA of 2048 bits, P-224, SHA-224 and
// stronger.
constexpr int kMinimumSecurityBits = 112;
// How much of a name from a certificate a reason quotes.
constexpr qsizetype kQuotedNameLength = 80;
// How many of a certificate's names a reason lists.
constexpr qsizetype kListedNames = 5;

// These deleters let unique_ptr own the library's C objects, so that each early return further
// down releases what was made before it.
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct StackFree {
    // The stack only borrows its certificates.
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct NamesFree {
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};
struct ConstraintsFree {
    void operator()(NAME_CONSTRAINTS* constraints) const { NAME_CONSTRAINTS_free(constraints); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
// For buffers the library allocates for its caller, such as the text from ASN1_STRING_to_UTF8().
struct OpenSslFree {
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
using X509Pointer = std::unique_ptr<X509, X509Free>;

// A name from a certificate, fit to be quoted in a reason: control
// characters shown as "?", and cut short.
QString quoted(QString text) {
    // Format characters include the marks that switch writing direction, which could reorder the
    // sentence around the name on the screen.
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format) {
            character = u'?';
        }
    }
    // A name of 100 characters becomes its first 80 and an ellipsis.
    if (text.size() > kQuotedNameLength) {
        text = text.left(kQuotedNameLength) + QStringLiteral("…");
    }
    return text;
}

// Converts whichever ASN.1 string type the certificate used to UTF-8 first. A string that cannot
// be converted gives empty text, which callers treat as no name.
QString textOf(const ASN1_STRING* string) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, string);
    if (length < 0) {
        return {};
    }
    // Takes ownership at once, so the buffer is freed after the copy into the QString below.
    const std::unique_ptr<unsigned char, OpenSslFree> owned(utf8);
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
}

QStringList commonNamesOf(X509* certificate) {
    QStringList names;
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Each search starts after the index it is given: -1 finds the first common name, i the next,
    // and a negative result ends the loop. The names keep the order they have in the subject.
    for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
        names.append(textOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i))));
    }
    return names;
}

// "Centre Root CA", or the whole subject when it has no common name.
QString describeCertificate(X509* certificate) {
    // The library's callback may have no current certificate to give.
    if (certificate == nullptr) {
        return QStringLiteral("a certificate of the chain");
    }
    const QStringList commonNames = commonNamesOf(certificate);
    // Only the first common name describes the certificate; when it is empty the whole subject is
    // printed instead.
    if (!commonNames.isEmpty() && !commonNames.front().isEmpty()) {
        return quoted(commonNames.front());
    }
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (bio && X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253) > 0) {
        char* data = nullptr;
        // data points into the BIO's own memory, so the text is copied by fromUtf8() before bio
        // goes out of scope.
        const long length = BIO_get_mem_data(bio.get(), &data);
        if (length > 0) {
            return quoted(QString::fromUtf8(data, static_cast<qsizetype>(length)));
        }
    }
    return QStringLiteral("a certificate without a subject");
}

// "1024-bit RSA", "192-bit elliptic curve P-192".
QString describeKey(X509* certificate) {
    // The key is borrowed from the certificate and must not be freed here. It is null when the
    // library cannot decode it or does not know its algorithm.
    EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate) : nullptr;
    if (key == nullptr) {
        return QStringLiteral("an unreadable key");
    }
    const int bits = EVP_PKEY_get_bits(key);
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
        case EVP_PKEY_RSA_PSS:
            return QStringLiteral("%1-bit RSA").arg(bits);
        case EVP_PKEY_DSA:
            return QStringLiteral("%1-bit DSA").arg(bits);
        case EVP_PKEY_EC: {
            std::array<char, 64> group{};
            std::size_t length = 0;
            QString curve;
            // The library reports its own curve name, such as "prime192v1", which is turned into
            // "P-192" where a NIST name exists and kept otherwise. If the curve has no name to
            // report, the text gives the size alone.
            if (EVP_PKEY_get_group_name(key, group.data(), group.size(), &length) == 1) {
                const char* nist = EC_curve_nid2nist(OBJ_sn2nid(group.data()));
                curve = QString::fromLatin1(nist != nullptr ? nist : group.data());
            }
            return curve.isEmpty() ? QStringLiteral("%1-bit elliptic curve").arg(bits)
                                   : QStringLiteral("%1-bit elliptic curve %2").arg(bits).arg(curve);
        }
        default:
            return QStringLiteral("%1-bit key").arg(bits);
    }
}

// "SHA-1", "MD5": the digest of the certificate's signature.
QString describeDigest(X509* certificate) {
    int digest = NID_undef;
    if (certificate == nullptr ||
        X509_get_signature_info(certificate, &digest, nullptr, nullptr, nullptr) != 1) {
        return QStringLiteral("an unknown digest");
    }
    switch (digest) {
        case NID_sha1:
            return QStringLiteral("SHA-1");
        case NID_md5:
            return QStringLiteral("MD5");
        default:
            break;
    }
    // Other digests go by the library's short name, "MD4" for instance.
    const char* name = OBJ_nid2sn(digest);
    return name != nullptr ? QString::fromLatin1(name) : QStringLiteral("an unknown digest");
}

// One objection of the TLS library to the chain, with what its words need
// of the certificate it concerns.
struct Objection {
    // strengthProblems() fills this by position, so the order of the fields matters. detail stays
    // empty except for a key or digest that is too weak, where it holds the words in brackets.
    int code = X509_V_OK;
    QString certificate;
    QString detail;
};

// The first group of sentences names no certificate, so the same objection to two certificates
// gives the same text, which appendOnce() lists once. Most of the later ones name the certificate
// and stay apart.
QString wordsFor(const Objection& objection) {
    switch (objection.code) {
        // The same words the TLS layer (Qt's) used for these before, which
        // people and the support desk already know.
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            return QStringLiteral("The issuer certificate could not be found");
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
            return QStringLiteral("The certificate signature could not be decrypted");
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
            return QStringLiteral("The public key in the certificate could not be read");
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return QStringLiteral("The signature of the certificate is invalid");
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return QStringLiteral("The certificate is not yet valid");
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return QStringLiteral("The certificate has expired");
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
            return QStringLiteral("The certificate's notBefore field contains an invalid time");
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return QStringLiteral("The certificate's notAfter field contains an invalid time");
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return QStringLiteral("The certificate is self-signed, and untrusted");
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return QStringLiteral(
                "The root certificate of the certificate chain is self-signed, and untrusted");
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            return QStringLiteral(
                "The issuer certificate of a locally looked up certificate could not be found");
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return QStringLiteral("No certificates could be verified");
        case X509_V_ERR_INVALID_CA:
            return QStringLiteral("One of the CA certificates is invalid");
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
            return QStringLiteral("The basicConstraints path length parameter has been exceeded");
        case X509_V_ERR_INVALID_PURPOSE:
            return QStringLiteral("The supplied certificate is unsuitable for this purpose");
        case X509_V_ERR_CERT_UNTRUSTED:
            return QStringLiteral("The root CA certificate is not trusted for this purpose");
        case X509_V_ERR_CERT_REJECTED:
            return QStringLiteral("The root CA certificate is marked to reject the specified purpose");
        case X509_V_ERR_SUBJECT_ISSUER_MISMATCH:
            return QStringLiteral(
                "The current candidate issuer certificate was rejected because its subject name did not "
                "match the issuer name of the current certificate");
        case X509_V_ERR_AKID_SKID_MISMATCH:
            return QStringLiteral(
                "The current candidate issuer certificate was rejected because its issuer name and serial "
                "number was present and did not match the authority key identifier of the current "
                "certificate");
        // Those the TLS layer had no words for.
        case X509_V_ERR_CERT_REVOKED:
            return QStringLiteral("the certificate of %1 has been revoked").arg(objection.certificate);
        // Both codes share one sentence, which lets strengthProblems() use the authority's code
        // for the server's key as well.
        case X509_V_ERR_EE_KEY_TOO_SMALL:
        case X509_V_ERR_CA_KEY_TOO_SMALL:
            return QStringLiteral("the key of the certificate of %1 is too weak (%2)")
                .arg(objection.certificate, objection.detail);
        case X509_V_ERR_CA_MD_TOO_WEAK:
            return QStringLiteral("the certificate of %1 is signed with a digest that is too weak (%2)")
                .arg(objection.certificate, objection.detail);
        // The number quoted is the same constant that validateChain() sets as the depth limit.
        case X509_V_ERR_CERT_CHAIN_TOO_LONG:
            return QStringLiteral("the path to a trusted root is longer than %1 certificates")
                .arg(kMaxChainDepth);
        case X509_V_ERR_PATH_LOOP:
            return QStringLiteral("the certificates of the chain issue each other in a loop");
        case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
            return QStringLiteral(
                       "the certificate of %1 signed a certificate, which its key usage does not allow")
                .arg(objection.certificate);
        case X509_V_ERR_INVALID_NON_CA:
            return QStringLiteral(
                       "the certificate of %1 signed a certificate, but is not a certificate authority's")
                .arg(objection.certificate);
        case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
            return QStringLiteral("the certificate of %1 has a critical extension that cannot be checked")
                .arg(objection.certificate);
        case X509_V_ERR_INVALID_EXTENSION:
        case X509_V_ERR_INVALID_POLICY_EXTENSION:
            return QStringLiteral("the certificate of %1 has a malformed extension")
                .arg(objection.certificate);
        case X509_V_ERR_PERMITTED_VIOLATION:
        case X509_V_ERR_EXCLUDED_VIOLATION:
            return QStringLiteral(
                       "the certificate of %1 names a host its authority may not issue certificates for")
                .arg(objection.certificate);
        case X509_V_ERR_SUBTREE_MINMAX:
        case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
        case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
        case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
            return QStringLiteral(
                       "the names of the certificate of %1 cannot be checked against its authority's name "
                       "constraints")
                .arg(objection.certificate);
        case X509_V_ERR_EC_KEY_EXPLICIT_PARAMS:
            return QStringLiteral("the key of the certificate of %1 gives its curve explicitly, not by name")
                .arg(objection.certificate);
        default:
            break;
    }
    // The library's own words, rather than none.
    return QStringLiteral("the certificate of %1 did not validate: %2")
        .arg(objection.certificate, QString::fromLatin1(X509_verify_cert_error_string(objection.code)));
}

// X509_verify_cert() calls this as it checks the path, with ok 0 for an objection. The app data
// must already point to the vector that validateChain() keeps. The certificate is put into words
// here because the context's current certificate changes as the check moves on.
int collectEveryObjection(int ok, X509_STORE_CTX* context) {
    if (ok == 0) {
        auto* objections = static_cast<std::vector<Objection>*>(X509_STORE_CTX_get_app_data(context));
        Objection objection;
        objection.code = X509_STORE_CTX_get_error(context);
        X509* certificate = X509_STORE_CTX_get_current_cert(context);
        objection.certificate = describeCertificate(certificate);
        if (objection.code == X509_V_ERR_EE_KEY_TOO_SMALL || objection.code == X509_V_ERR_CA_KEY_TOO_SMALL) {
            objection.detail = describeKey(certificate);
        } else if (objection.code == X509_V_ERR_CA_MD_TOO_WEAK) {
            objection.detail = describeDigest(certificate);
        }
        objections->push_back(std::move(objection));
    }
    // Go on, so that every objection is heard, not only the first.
    return 1;
}

// The names the server's certificate gives for itself, and what is wrong
// with the way it gives them.
struct LeafNames {
    // When problem is set, validateChain() reports it and does not compare the names at all.
    // hasAlternativeNames tells only that the extension was decoded; it may still hold no DNS name
    // or IP address.
    CertificateNames names;
    bool hasAlternativeNames = false;
    std::optional<QString> problem;
};

QString ipAddressText(const ASN1_OCTET_STRING* address) {
    const unsigned char* bytes = ASN1_STRING_get0_data(address);
    const int length = ASN1_STRING_length(address);
    if (length == 4) {
        return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
    }
    if (length == 16) {
        QStringList groups;
        for (int i = 0; i < 16; i += 2) {
            groups << QString::number((bytes[i] << 8) | bytes[i + 1], 16);
        }
        return groups.join(u':');
    }
    return {};
}

// An IA5String name as text; nothing when it holds a NUL or anything beyond
// ASCII, which no host name does.
std::optional<QString> asciiName(const ASN1_IA5STRING* name) {
    const unsigned char* bytes = ASN1_STRING_get0_data(name);
    const int length = ASN1_STRING_length(name);
    // The length comes from the ASN.1 string, not from a terminator. Text cut off at a NUL inside
    // it would read as a different, shorter name.
    for (int i = 0; i < length; ++i) {
        if (bytes[i] == 0 || bytes[i] > 0x7f) {
            return std::nullopt;
        }
    }
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes), length);
}

// Collects the names in the server's certificate. The common names are gathered just to word the
// refusal; certificateNamesHost() does not look at them.
LeafNames namesOf(X509* leaf) {
    LeafNames found;
    found.names.commonNames = commonNamesOf(leaf);
    int critical = -1;
    const std::unique_ptr<GENERAL_NAMES, NamesFree> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, &critical, nullptr)));
    if (!names) {
        // With no result, -1 means that the certificate has no such extension, which is left for
        // the name comparison to refuse. Any other value means that it is there but cannot be
        // decoded, or is there more than once.
        if (critical != -1) {
            found.problem = QStringLiteral("the certificate's subject alternative names cannot be read");
        }
        return found;
    }
    found.hasAlternativeNames = true;
    const int count = sk_GENERAL_NAME_num(names.get());
    if (count == 0) {
        found.problem = QStringLiteral("the certificate's list of subject alternative names is empty");
        return found;
    }
    // The count takes in entries of every type, e-mail addresses too, and is checked before any
    // entry is converted, which bounds the work here and in the comparison.
    if (count > kMaxAlternativeNames) {
        found.problem = QStringLiteral(
                            "the certificate lists %1 subject alternative names, more than the %2 "
                            "that are checked")
                            .arg(count)
                            .arg(kMaxAlternativeNames);
        return found;
    }
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS) {
            // An entry that is not plain ASCII, or is empty, is left out without failing the rest:
            // the certificate can still match by another name.
            if (const std::optional<QString> dns = asciiName(name->d.dNSName); dns && !dns->isEmpty()) {
                found.names.dnsNames.append(*dns);
            }
        } else if (name->type == GEN_IPADD) {
            if (const QString address = ipAddressText(name->d.iPAddress); !address.isEmpty()) {
                found.names.ipAddresses.append(address);
            }
        }
    }
    return found;
}

// "the certificate names elsewhere.test, not localhost"
QString namesProblem(const LeafNames& leaf, const QString& host) {
    // DNS names come first, then addresses, so with many names the addresses are the ones cut from
    // the list.
    const QStringList named = leaf.names.dnsNames + leaf.names.ipAddresses;
    if (named.isEmpty()) {
        const bool commonName =
            !leaf.names.commonNames.isEmpty() && !leaf.names.commonNames.front().isEmpty();
        // The common name is mentioned only when the certificate has no alternative names
        // extension. With an extension that lists, say, only e-mail addresses, the shorter
        // sentence is used.
        return commonName && !leaf.hasAlternativeNames
                   ? QStringLiteral("the certificate names no host; only its common name does")
                   : QStringLiteral("the certificate names no host");
    }
    QStringList listed;
    // With seven names, the first five are quoted and "2 more" follows.
    for (qsizetype i = 0; i < std::min(named.size(), kListedNames); ++i) {
        listed << quoted(named[i]);
    }
    if (named.size() > kListedNames) {
        listed << QStringLiteral("%1 more").arg(named.size() - kListedNames);
    }
    return QStringLiteral("the certificate names %1, not %2").arg(listed.join(QStringLiteral(", ")), host);
}

// How one authority's name constraints treat the host.
enum class HostConstraint { Allowed, Forbidden, Uncheckable };

// Judges the host against one of the two lists of an authority, the permitted or the excluded one.
// A missing list is null, for which the library's count is -1, so the loop does not run and the
// host is allowed. address is set when the host is an IP address, and decides which type of
// subtree applies to it.
HostConstraint subtreesAllow(const STACK_OF(GENERAL_SUBTREE) * subtrees, bool permitted, const QString& host,
                             const std::optional<std::array<unsigned char, 16>>& address) {
    bool constrainsHostsType = false;
    bool matched = false;
    for (int i = 0; i < sk_GENERAL_SUBTREE_num(subtrees); ++i) {
        const GENERAL_SUBTREE* subtree = sk_GENERAL_SUBTREE_value(subtrees, i);
        // RFC 5280 allows neither a minimum nor a maximum in a certificate.
        if (subtree->minimum != nullptr || subtree->maximum != nullptr) {
            return HostConstraint::Uncheckable;
        }
        const GENERAL_NAME* base = subtree->base;
        switch (base->type) {
            case GEN_DNS: {
                // A base that cannot be read makes the list uncheckable even when the host is an
                // address, since what the authority meant by it is unknown.
                const std::optional<QString> dns = asciiName(base->d.dNSName);
                if (!dns) {
                    return HostConstraint::Uncheckable;
                }
                // DNS subtrees say nothing about a host that is an address, and the IP subtrees
                // below say nothing about a host name.
                if (!address) {
                    constrainsHostsType = true;
                    matched = matched || hostInDnsSubtree(host, *dns);
                }
                break;
            }
            case GEN_IPADD: {
                const int length = ASN1_STRING_length(base->d.iPAddress);
                // An address and a mask of equal length: 4 + 4 bytes for IPv4, 16 + 16 for IPv6.
                if (length != 8 && length != 32) {
                    return HostConstraint::Uncheckable;
                }
                if (address) {
                    constrainsHostsType = true;
                    matched =
                        matched ||
                        addressInSubtree(*address, QByteArray(reinterpret_cast<const char*>(
                                                                  ASN1_STRING_get0_data(base->d.iPAddress)),
                                                              length));
                }
                break;
            }
            // The TLS library checks these against the certificates' own
            // names; none of them is a form of the host.
            case GEN_EMAIL:
            case GEN_DIRNAME:
            case GEN_URI:
                break;
            default:
                // A type not handled here may restrict the host in a way this code cannot judge,
                // so it is reported, not passed over.
                return HostConstraint::Uncheckable;
        }
    }
    if (permitted) {
        return constrainsHostsType && !matched ? HostConstraint::Forbidden : HostConstraint::Allowed;
    }
    // For the excluded list a single match forbids the host, whatever the other subtrees say.
    return matched ? HostConstraint::Forbidden : HostConstraint::Allowed;
}

// The TLS library checks an authority's name constraints against the names
// in the certificates below it, so "*.example.com" passes a constraint that
// excludes "bar.example.com". What a certificate is accepted for is the
// host, so the host is held to every authority's constraints too.
QStringList hostConstraintProblems(STACK_OF(X509) * chain, const QString& host) {
    QStringList problems;
    const std::optional<std::array<unsigned char, 16>> address = ipAddressBytes(host);
    bool forbidden = false;
    // Index 0 is the server's own certificate, which constrains nobody; the authorities follow it,
    // the root at the end included.
    for (int i = 1; i < sk_X509_num(chain); ++i) {
        X509* authority = sk_X509_value(chain, i);
        int critical = -1;
        const std::unique_ptr<NAME_CONSTRAINTS, ConstraintsFree> constraints(static_cast<NAME_CONSTRAINTS*>(
            X509_get_ext_d2i(authority, NID_name_constraints, &critical, nullptr)));
        if (!constraints) {
            // As in namesOf(), -1 means no such extension, and then this authority sets no limits.
            // One that is present but unreadable becomes a problem, so that a limit is not lost in
            // silence.
            if (critical != -1) {
                problems << QStringLiteral("the name constraints of the certificate of %1 cannot be read")
                                .arg(describeCertificate(authority));
            }
            continue;
        }
        // The host must pass both lists: an excluded subtree counts even inside a permitted one.
        // If either list is uncheckable, that is what gets reported for this authority.
        const HostConstraint permitted = subtreesAllow(constraints->permittedSubtrees, true, host, address);
        const HostConstraint excluded = subtreesAllow(constraints->excludedSubtrees, false, host, address);
        if (permitted == HostConstraint::Uncheckable || excluded == HostConstraint::Uncheckable) {
            problems << QStringLiteral(
                            "the name constraints of the certificate of %1 are of a form that cannot "
                            "be checked")
                            .arg(describeCertificate(authority));
        } else if (permitted == HostConstraint::Forbidden || excluded == HostConstraint::Forbidden) {
            forbidden = true;
        }
    }
    // Several authorities may forbid the host, but the sentence does not name them, so it is given
    // once, ahead of the others.
    if (forbidden) {
        problems.prepend(
            QStringLiteral("the certificate's authority may not issue certificates for %1").arg(host));
    }
    return problems;
}

// Every key on the path, the root's included, and every signature on it but
// the root's own, held to the default security level.
QStringList strengthProblems(STACK_OF(X509) * chain) {
    QStringList problems;
    const int count = sk_X509_num(chain);
    for (int i = 0; i < count; ++i) {
        X509* certificate = sk_X509_value(chain, i);
        const EVP_PKEY* key = X509_get0_pubkey(certificate);
        // The library rates a key in bits of security: 2048-bit RSA has 112 and passes, 1024-bit
        // RSA has 80 and P-192 has 96, and both are refused. A key that cannot be read is refused
        // as well.
        if (key == nullptr || EVP_PKEY_get_security_bits(key) < kMinimumSecurityBits) {
            problems << wordsFor(Objection{X509_V_ERR_CA_KEY_TOO_SMALL, describeCertificate(certificate),
                                           describeKey(certificate)});
        }
        int signatureBits = 0;
        // The last place of a complete path is the root's. It is trusted for being in the store,
        // not for its signature on itself, so an old root signed with SHA-1 is not refused for
        // that. Below it, a signature whose strength cannot be told counts as too weak.
        if (i < count - 1 &&
            (X509_get_signature_info(certificate, nullptr, nullptr, &signatureBits, nullptr) != 1 ||
             signatureBits < kMinimumSecurityBits)) {
            problems << wordsFor(Objection{X509_V_ERR_CA_MD_TOO_WEAK, describeCertificate(certificate),
                                           describeDigest(certificate)});
        }
    }
    return problems;
}

// Keeps the order in which the reasons were found. The lists are short, so a plain search does.
void appendOnce(QStringList& list, const QString& text) {
    if (!list.contains(text)) {
        list.append(text);
    }
}

// For input that cannot be checked any further: the findings carry this one reason, along with the
// server's certificate as it was sent.
ChainFindings refused(QByteArray leafDer, QString reason) {
    return ChainFindings{std::move(leafDer), {std::move(reason)}};
}

}  // namespace

TrustAnchors::TrustAnchors(std::unique_ptr<Store> store, int size, int unreadable, QString source,
                           QString problem)
    : store_(std::move(store)),
      size_(size),
      unreadable_(unreadable),
      source_(std::move(source)),
      problem_(std::move(problem)) {}

// Defined here because unique_ptr can delete a Store only where that type is complete.
TrustAnchors::~TrustAnchors() = default;

// Builds the set of trusted roots, skipping entries it cannot use, so that one bad file does not
// cost the others. size and unreadable add up to the number of entries given. A null store handle
// makes each entry count as unreadable, which ends as an empty set.
std::shared_ptr<const TrustAnchors> TrustAnchors::fromDer(const std::vector<QByteArray>& certificates,
                                                          QString source, QString problem) {
    auto store = std::make_unique<Store>(X509_STORE_new());
    int size = 0;
    int unreadable = 0;
    for (const QByteArray& der : certificates) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        X509Pointer parsed(der.isEmpty() ? nullptr : d2i_X509(nullptr, &bytes, der.size()));
        // X509_STORE_add_cert() takes a reference of its own, so parsed may let go of the
        // certificate at the end of the turn.
        if (parsed && store->store != nullptr && X509_STORE_add_cert(store->store, parsed.get()) == 1) {
            ++size;
        } else {
            ++unreadable;
        }
    }
    // What the library kept of entries it could not read is of no use later.
    ERR_clear_error();
    return std::shared_ptr<const TrustAnchors>(
        new TrustAnchors(std::move(store), size, unreadable, std::move(source), std::move(problem)));
}

std::shared_ptr<const TrustAnchors> TrustAnchors::fromPem(const QByteArray& bundle, QString source) {
    // A bundle in which no certificate is found gives a set of size 0, which validateChain()
    // refuses with a reason.
    return fromDer(certificatesInPem(bundle), std::move(source));
}

// Gives the server's certificate with the reasons against it; an empty list means that the chain
// passed. Input that is empty, too large or unreadable ends at once with one reason. After that
// the checks do not stop at the first finding: path, roots, the certificate's role, strength, name
// constraints and names all add to one list. derChain must start with the server's certificate;
// the rest may come in any order.
ChainFindings validateChain(const TrustAnchors& anchors, const QString& host,
                            const QList<QByteArray>& derChain) {
    if (derChain.isEmpty()) {
        return refused({}, QStringLiteral("no certificate was given"));
    }
    const QByteArray& leafDer = derChain.front();
    // The limits on count and size are tested before the parser sees the bytes concerned.
    if (derChain.size() > kMaxPresentedCertificates) {
        return refused(leafDer,
                       QStringLiteral("the server presented %1 certificates; a chain of more than %2 is "
                                      "not checked")
                           .arg(derChain.size())
                           .arg(kMaxPresentedCertificates));
    }
    std::vector<X509Pointer> chain;
    for (qsizetype i = 0; i < derChain.size(); ++i) {
        const QByteArray& der = derChain[i];
        if (der.size() > kMaxCertificateBytes) {
            return refused(leafDer, QStringLiteral("certificate %1 of the chain is larger than %2 KiB")
                                        .arg(i + 1)
                                        .arg(kMaxCertificateBytes / 1024));
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        // d2i_X509() moves bytes to just past what it consumed, and the test below relies on that:
        // 1000 bytes holding a certificate of 990 are refused.
        X509Pointer parsed(der.isEmpty() ? nullptr : d2i_X509(nullptr, &bytes, der.size()));
        // Trailing bytes after one certificate are not a certificate either.
        if (!parsed || bytes != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
            ERR_clear_error();
            return refused(leafDer, QStringLiteral("certificate %1 of the chain cannot be read").arg(i + 1));
        }
        chain.push_back(std::move(parsed));
    }
    // Borrowed from chain, which is declared before the context and so outlives it.
    X509* leaf = chain.front().get();

    const std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    // Holds the other certificates the server sent. They may help to build a path but are not
    // trusted for that; trust comes from the anchors' store alone. The server's certificate is
    // handed over separately, so the loop below starts at 1.
    const std::unique_ptr<STACK_OF(X509), StackFree> presented(sk_X509_new_null());
    if (!context || !presented) {
        return refused(leafDer, QStringLiteral("the chain could not be checked: out of memory"));
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        sk_X509_push(presented.get(), chain[i].get());
    }
    if (X509_STORE_CTX_init(context.get(), anchors.store().store, leaf, presented.get()) != 1) {
        ERR_clear_error();
        return refused(leafDer, QStringLiteral("the chain could not be checked against the trusted roots"));
    }
    // A server's chain, judged as the TLS library judges one in a handshake
    // at its default security level, path building included (any order,
    // extra certificates ignored). Not in its strict mode: that refuses a
    // root made by `openssl req -x509` with its defaults (it has no key
    // usage), the commonest private authority of all.
    // The strength of keys and signatures is checked below, on the path it
    // built: the library's own check, once ignored for the server's key,
    // reports its objection again in place of a later one (a missing
    // issuer, say), against the wrong certificate.
    X509_STORE_CTX_set_default(context.get(), "ssl_server");
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // Level 0 switches the library's own strength check off, so strengthProblems() below is what
    // refuses weak keys and digests. Taking that call out would let them through.
    X509_VERIFY_PARAM_set_auth_level(parameters, 0);
    X509_VERIFY_PARAM_set_depth(parameters, kMaxChainDepth);
    std::vector<Objection> objections;
    // The callback finds the vector through this pointer, so both must be set before
    // X509_verify_cert() runs, and objections must live until it returns.
    X509_STORE_CTX_set_app_data(context.get(), &objections);
    X509_STORE_CTX_set_verify_cb(context.get(), collectEveryObjection);
    const int verified = X509_verify_cert(context.get());
    // The library's errors stay queued on the thread, where a later TLS call could take them for
    // its own.
    ERR_clear_error();

    QStringList problems;
    for (const Objection& objection : objections) {
        appendOnce(problems, wordsFor(objection));
    }
    // The callback answers 1 to each objection, so another result here is a failure it was not
    // told of, such as running out of memory. Without this line such a chain would have no reason
    // against it.
    if (verified != 1 && problems.isEmpty()) {
        problems << QStringLiteral("the chain could not be checked against the trusted roots");
    }
    // With no roots the library can only say that an issuer is missing; this adds why, for
    // instance that the system's store was not read in time.
    if (anchors.size() == 0) {
        appendOnce(problems, anchors.problem().isEmpty()
                                 ? QStringLiteral("no certificate authority is trusted here")
                                 : anchors.problem());
    }

    const uint32_t flags = X509_get_extension_flags(leaf);
    if ((flags & EXFLAG_CA) != 0) {
        problems << QStringLiteral("the certificate is a certificate authority's, not a server's");
    } else if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(leaf) & KU_KEY_CERT_SIGN) != 0) {
        problems << QStringLiteral("the certificate may sign other certificates, which a server's may not");
    }
    // The path the library built, from the server's certificate towards the root, not the list the
    // server sent: extra certificates are not judged. It belongs to the context and is not freed
    // here.
    if (STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get())) {
        for (const QString& problem : strengthProblems(built)) {
            appendOnce(problems, problem);
        }
        for (const QString& problem : hostConstraintProblems(built, host)) {
            appendOnce(problems, problem);
        }
    }
    // Either the names could not be taken from the certificate or they are compared with the host,
    // so this step adds at most one reason.
    const LeafNames names = namesOf(leaf);
    if (names.problem) {
        problems << *names.problem;
    } else if (!certificateNamesHost(names.names, host)) {
        problems << namesProblem(names, host);
    }
    return ChainFindings{leafDer, problems};
}

// Joins the two halves of a decision: validateChain() finds what speaks against the chain, and the
// policy judges those findings. May block in current() while a reading of the authorities is due,
// so the calling thread must be able to wait.
CertificateVerdict judgePresentedChain(const TrustPolicy& trust, CertificateCheck check, const QString& host,
                                       const QList<QByteArray>& derChain) {
    // Holding the shared pointer keeps this set alive through the whole check, even if the store
    // publishes a newer one meanwhile.
    const std::shared_ptr<const TrustAnchors> anchors =
        trust.authorities() ? trust.authorities()->current() : nullptr;
    if (!anchors) {
        // Without authorities the policy is still asked, with a reason against the chain. value(0)
        // gives an empty array for an empty chain, where front() would not be allowed.
        return trust.judgeCertificate(
            check, host,
            ChainFindings{derChain.value(0), {QStringLiteral("no certificate authority is trusted here")}});
    }
    return trust.judgeCertificate(check, host, validateChain(*anchors, host, derChain));
}

}  // namespace orvanta::app
