-- Cluster-wide roles the stand-in needs but cannot make with CREATEROLE alone
-- (PostgreSQL 15 lets only a superuser create BYPASSRLS roles).
--
-- On an existing PostgreSQL, a superuser runs this once per cluster, before
-- the stand-in's first start:
--     psql "postgresql://postgres@HOST:PORT/postgres" -f backend/sql/admin/cluster_roles.sql
-- Safe to run again. The stand-in makes all other roles itself.
do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'service_role') then
        create role service_role nologin noinherit bypassrls;
    end if;
end
$$;
