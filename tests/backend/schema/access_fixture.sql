-- Two schools. School S1 has classes C1a and C1b; S2 has C2.
-- Accounts (created by the test before this file runs): sa1 super_admin,
-- adm1 admin, head1 headmaster, t1a teacher of C1a, t1b teacher of C1b,
-- tt1 relief teacher (temp_teacher) of C1a, tnc teacher without a class,
-- par1 parent (guardian of k1a), par2 parent whose role row is inactive
-- (linked to k1b), ex1 admin whose row is inactive, adm2 admin of S2,
-- nobody without any role row. A name in braces stands for the fixed id of a row.

insert into public.user_profiles (id, full_name)
select id, split_part(email, '@', 1) from auth.users;

insert into public.schools (id, name) values ('{S1}', 'School one'), ('{S2}', 'School two');
insert into public.classes (id, school_id, name, capacity) values
    ('{C1a}', '{S1}', 'Class A', 12), ('{C1b}', '{S1}', 'Class B', 12), ('{C2}', '{S2}', 'Class two', 20);

insert into public.user_roles (id, user_id, school_id, role, class_id, is_active) values
    ('{r_sa1}', '{sa1}', '{S1}', 'super_admin', null, true),
    ('{r_adm1}', '{adm1}', '{S1}', 'admin', null, true),
    ('{r_head1}', '{head1}', '{S1}', 'headmaster', null, true),
    ('{r_t1a}', '{t1a}', '{S1}', 'teacher', '{C1a}', true),
    ('{r_t1b}', '{t1b}', '{S1}', 'teacher', '{C1b}', true),
    ('{r_tt1}', '{tt1}', '{S1}', 'temp_teacher', '{C1a}', true),
    ('{r_tnc}', '{tnc}', '{S1}', 'teacher', null, true),
    ('{r_par1}', '{par1}', '{S1}', 'parent', null, true),
    ('{r_par2}', '{par2}', '{S1}', 'parent', null, false),
    ('{r_ex1}', '{ex1}', '{S1}', 'admin', null, false),
    ('{r_adm2}', '{adm2}', '{S2}', 'admin', null, true);

insert into public.families (id, school_id, display_name) values
    ('{F1}', '{S1}', 'Family one'), ('{F2}', '{S2}', 'Family two');

insert into public.children (id, school_id, class_id, family_id, first_name, last_name, date_of_birth) values
    ('{k1a}', '{S1}', '{C1a}', '{F1}', 'Kid', 'A', '2021-02-03'),
    ('{k1b}', '{S1}', '{C1b}', null, 'Kid', 'B', '2020-05-06'),
    ('{k2}', '{S2}', '{C2}', '{F2}', 'Kid', 'Two', '2021-07-08');
insert into public.child_allergies (id, child_id, allergen, severity) values ('{al1a}', '{k1a}', 'Peanuts', 'severe');
insert into public.child_conditions (id, child_id, condition_name) values ('{cond1b}', '{k1b}', 'Asthma');

insert into public.parent_records (id, school_id, family_id, full_name, user_id) values
    ('{pr1}', '{S1}', '{F1}', 'Parent one', '{par1}'),
    ('{pr2}', '{S2}', '{F2}', 'Parent two', null);
insert into public.child_guardian_links (id, child_id, user_id) values
    ('{g1}', '{k1a}', '{par1}'), ('{g2}', '{k1b}', '{par2}');

insert into public.daily_logs (id, child_id, school_id, class_id, log_date) values
    ('{L1a}', '{k1a}', '{S1}', '{C1a}', current_date),
    ('{L1b}', '{k1b}', '{S1}', '{C1b}', current_date),
    ('{L2}', '{k2}', '{S2}', '{C2}', current_date);
insert into public.sleep_entries (id, child_id, daily_log_id, sleep_start) values
    ('{sl1a}', '{k1a}', '{L1a}', now()), ('{sl1b}', '{k1b}', '{L1b}', now()), ('{sl2}', '{k2}', '{L2}', now());
insert into public.class_daily_log_config (id, class_id, school_id) values ('{cfg1a}', '{C1a}', '{S1}');
insert into public.supply_requests (id, school_id, child_id, item) values
    ('{sr1a}', '{S1}', '{k1a}', 'nappies'), ('{sr1b}', '{S1}', '{k1b}', 'food');

insert into public.incidents (id, child_id, school_id, class_id, occurred_at, description, action_taken, reported_by) values
    ('{I1}', '{k1b}', '{S1}', '{C1b}', now(), 'Fell', 'Plaster', '{t1b}'),
    ('{I2}', '{k2}', '{S2}', '{C2}', now(), 'Fell', 'Plaster', '{adm2}');
insert into public.incident_children (id, incident_id, child_id) values ('{ic1}', '{I1}', '{k1a}');

insert into public.announcements (id, school_id, class_id, title, body, created_by) values
    ('{A1}', '{S1}', null, 'All', 'Body', '{head1}'),
    ('{A1b}', '{S1}', '{C1b}', 'Class B', 'Body', '{t1b}'),
    ('{A2}', '{S2}', null, 'Two', 'Body', '{adm2}');

insert into public.message_threads (id, school_id, subject, child_id) values
    ('{T1}', '{S1}', 'About A', '{k1a}'), ('{T1b}', '{S1}', 'About B', '{k1b}'), ('{T2}', '{S2}', 'Two', null);
insert into public.message_thread_participants (id, thread_id, user_id) values
    ('{tp1}', '{T1}', '{par1}'), ('{tp1t}', '{T1}', '{t1a}');
insert into public.messages (id, thread_id, sender_id, body) values
    ('{M1}', '{T1}', '{t1a}', 'Hello'), ('{M1p}', '{T1}', '{par1}', 'Hi'), ('{M2}', '{T2}', '{adm2}', 'Two');

insert into public.photos (id, school_id, r2_key) values ('{P1}', '{S1}', 'photos/one.jpg'), ('{P2}', '{S2}', 'photos/two.jpg');
insert into public.photo_child_tags (id, photo_id, child_id) values ('{tag1}', '{P1}', '{k1a}');

insert into public.calendar_events (id, school_id, title, start_date, end_date) values
    ('{E1}', '{S1}', 'Fair', current_date, current_date), ('{E2}', '{S2}', 'Fair', current_date, current_date);
insert into public.weekly_content (id, class_id, school_id, week_start, created_by) values
    ('{W1a}', '{C1a}', '{S1}', date_trunc('week', current_date)::date, '{t1a}');

insert into public.fee_templates (id, school_id, name, base_amount) values
    ('{FT1}', '{S1}', 'Tuition', 1000), ('{FT2}', '{S2}', 'Tuition', 1000);
insert into public.fees (id, school_id, template_id, name, due_date) values
    ('{FE1}', '{S1}', '{FT1}', 'Tuition', current_date), ('{FE2}', '{S2}', '{FT2}', 'Tuition', current_date);
insert into public.fee_assignments (id, fee_id, child_id, base_amount, final_amount) values
    ('{FA1}', '{FE1}', '{k1a}', 1000, 1000), ('{FA2}', '{FE2}', '{k2}', 1000, 1000);
insert into public.payments (id, fee_assignment_id, amount, method) values ('{PA1}', '{FA1}', 500, 'cash');
insert into public.billing_settings (school_id) values ('{S1}'), ('{S2}');
insert into public.sibling_discount_rules (id, school_id, sibling_rank, discount_pct) values ('{SR1}', '{S1}', 2, 10);

insert into public.staff_invite_codes (id, school_id, code, role) values
    ('{SC1}', '{S1}', 'AAAA-1111', 'teacher'), ('{SC2}', '{S2}', 'BBBB-2222', 'teacher');
insert into public.child_invite_codes (id, school_id, child_id, code, created_by) values
    ('{CC1}', '{S1}', '{k1a}', 'KIDCODE1', '{adm1}');
